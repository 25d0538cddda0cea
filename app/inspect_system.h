#pragma once
// The command inspect_system: the display read from the host, the rest of
// the profile collected on a worker thread.
#include <functional>

#include "app/dispatch.h"
#include "app/task_runner.h"
#include "installer/host/host.h"
#include "installer/profile/display.h"
#include "installer/records/system_records.h"

namespace zr::app {

using ProfileCollector =
    std::function<records::SystemProfile(const records::SystemProfileRequest&, const profile::DisplayInfo&)>;

// Reads the display on the calling thread (the one that delivers commands,
// where window queries belong), then runs `collect` on a worker and answers
// the SystemProfile, or the text of an abnormal end. Never looks at the run
// state: it may run during an install, and several at once.
void inspect_system(host::Host& host, TaskRunner& tasks, records::SystemProfileRequest request,
                    ProfileCollector collect, const Responder& respond);

// The collector with the probes of this machine.
ProfileCollector machine_profile_collector();

}  // namespace zr::app
