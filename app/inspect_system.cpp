/*
 * Reads the display on the calling thread, then packs it with the request, the collector and the
 * responder into one task for a worker. The task collects the profile, writes it as JSON and
 * answers; an exception on the way becomes an error answer.
 */
#include "app/inspect_system.h"

#include <exception>

#include "app/messages.h"
#include "installer/profile/system_profile.h"

namespace zr::app {

void inspect_system(host::Host& host, TaskRunner& tasks, records::SystemProfileRequest request,
                    ProfileCollector collect, const Responder& respond) {
  profile::DisplayInfo display = profile::detect_display(host);
  auto answer = [request = std::move(request), display = std::move(display), collect = std::move(collect),
                 respond]() {
    try {
      records::SystemProfile p = collect(request, display);
      std::string text;
      records::system_profile_to_json(text, p);
      respond({true, std::move(text)});
    } catch (const std::exception& e) {
      respond({false, msg::ended_abnormally("inspect_system", e.what())});
    } catch (...) {
      respond({false, msg::ended_abnormally("inspect_system", "unknown exception")});
    }
  };
  try {
    // Only the task is moved away. It holds its own copy of `respond`, so the handler below can
    // still answer when spawning fails.
    tasks.spawn(std::move(answer));
  } catch (const std::exception& e) {
    respond({false, msg::ended_abnormally("inspect_system", e.what())});
  }
}

ProfileCollector machine_profile_collector() {
  return [](const records::SystemProfileRequest& request, const profile::DisplayInfo& display) {
    return profile::collect_system_profile(request, display);
  };
}

}  // namespace zr::app
