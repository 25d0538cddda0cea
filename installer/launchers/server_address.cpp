/*
 * Returns the build-time addresses as views; servers_dat.cpp matches both but writes only the
 * current one.
 */
#include "installer/launchers/server_address.h"

namespace zr::launchers {

std::string_view current_server_address() { return ZR_SERVER_ADDRESS; }
std::string_view legacy_server_address() { return ZR_LEGACY_SERVER_ADDRESS; }

}  // namespace zr::launchers
