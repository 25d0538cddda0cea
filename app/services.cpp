#include "app/services.h"

#include "installer/extract/extract_archive.h"

namespace zr::app {

engine::StepServices real_step_services() {
  engine::StepServices services = engine::unavailable_step_services();
  // One line per module that owns an operation, e.g.
  //   services.download_archive_step = download::download_archive_step;
  services.extract_archive = extract::extract_archive;
  return services;
}

}  // namespace zr::app
