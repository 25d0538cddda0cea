#pragma once
// The system's own folder picker, for a shell that has no chooser of its own
// (on Windows the system's folder dialog; no Windows window calls it yet, and
// the GTK window uses GTK's chooser instead).
#include <optional>
#include <string>

namespace zr::platform {

// Shows the system's folder picker, without an owner window, and blocks until
// it closes. `start_folder` (empty: where the system chooses) is where it
// opens; one the system cannot resolve is ignored. The answer is the chosen
// folder's path as UTF-8 text, or none when the player cancels or the picker
// cannot be shown. COM is initialised apartment-threaded for the call only: on
// a thread already initialised in another mode the answer is none and the
// thread's COM state is left as it was.
std::optional<std::string> show_folder_picker(const std::string& start_folder);

}  // namespace zr::platform
