/*
 * Shows a modal folder dialog and returns the chosen path, or none when it is cancelled; it must
 * run on the GTK thread.
 */
#include <filesystem>

#include "shell/gtk/gtk_shell.h"

namespace zr::shell::gtk {

std::optional<std::string> run_folder_chooser(GtkWindow* parent, const std::string& initial_dir) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new("Select folder", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  std::error_code ec;
  // The error_code overload does not throw; a folder that is missing or unreadable leaves the
  // chooser at its own default.
  if (!initial_dir.empty() && std::filesystem::is_directory(initial_dir, ec)) {
    gtk_file_chooser_set_current_folder(chooser, initial_dir.c_str());
  }
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The name is allocated for the caller, hence the copy and g_free.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace zr::shell::gtk
