#include "platform/folder_picker.h"

namespace zr::platform {

// The system has no picker apart from a window toolkit's: the GTK shell shows
// its own chooser on its UI thread, so here there is nothing to show.
std::optional<std::string> show_folder_picker(const std::string&) { return std::nullopt; }

}  // namespace zr::platform
