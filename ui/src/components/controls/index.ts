export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { Collapsible, type CollapsibleProps } from './Collapsible';
export { FieldHelp, FieldLabel } from './Field';
export { Input, type InputProps } from './Input';
export { ModalDialog, type ModalDialogProps } from './ModalDialog';
export { Notice, type NoticeKind, type NoticeProps } from './Notice';
export { SelectField, type SelectFieldProps, type SelectOption } from './SelectField';
export { ToggleField, type ToggleFieldProps } from './ToggleField';
