#pragma once
// The game server's addresses, fixed at build time (CMake cache variables
// ZR_SERVER_ADDRESS and ZR_LEGACY_SERVER_ADDRESS).
#include <string_view>

namespace zr::launchers {

// The address written into the servers.dat entry (host name and port).
std::string_view current_server_address();
// An earlier address of the server: entries with it are updated, never written.
std::string_view legacy_server_address();

}  // namespace zr::launchers
