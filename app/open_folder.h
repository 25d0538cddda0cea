#pragma once
// The body of open_folder.
#include <string>

#include "base/result.h"
#include "installer/host/host.h"

namespace zr::app {

// Opens a folder with the desktop's default handler: "Path is empty." for a
// blank path, "Path does not exist." when nothing is at the path as given
// (untrimmed, links followed). A path naming a file opens the folder that
// holds it, never the file itself.
Status open_folder(host::Host& host, const std::string& path);

}  // namespace zr::app
