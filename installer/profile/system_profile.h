#pragma once
// The system profile of inspect_system. Each probe stands alone: one that
// fails leaves its fields empty and adds one warning line, in the order CPU,
// GPU, Memory, Storage, Display; the profile itself never fails.
#include "installer/profile/display.h"
#include "installer/profile/system_probes.h"
#include "installer/records/system_records.h"

namespace zr::profile {

records::SystemProfile collect_system_profile(const records::SystemProfileRequest& request,
                                              const DisplayInfo& display, SystemProbes& probes);

// The same with the probes of this machine; `detect_java` finds the Java of
// the request's configured path.
records::SystemProfile collect_system_profile(const records::SystemProfileRequest& request,
                                              const DisplayInfo& display);

}  // namespace zr::profile
