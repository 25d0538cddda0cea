export { AppRoot as App } from './frame/AppRoot';
