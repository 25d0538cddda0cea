/*
 * Fills the table of operations that the install steps call, binding each slot to a function of
 * the download, extract, launchers or settings modules.
 */
#include "app/services.h"

#include "installer/download/download_step.h"
#include "installer/download/version_check.h"
#include "installer/extract/extract_archive.h"
#include "installer/launchers/instance_files.h"
#include "installer/launchers/modrinth_app_db.h"
#include "installer/launchers/neoforge_run.h"
#include "installer/launchers/servers_dat.h"
#include "installer/settings/java_detect.h"

namespace zr::app {

run::StepServices real_step_services() {
  run::StepServices services;
  // The assignments only store callables; no download, extraction or detection happens until a
  // step calls its slot.
  services.fetch_online_version = download::fetch_online_version;
  services.download_archive_step = [](run::RunContext& ctx) { return download::download_archive_step(ctx); };
  services.extract_archive = extract::extract_archive;
  services.configure_official_launcher = launchers::configure_official_launcher;
  services.configure_instance_launcher = launchers::configure_instance_launcher;
  services.configure_modrinth_launcher = launchers::configure_modrinth_launcher;
  services.update_servers_dat = launchers::update_servers_dat;
  // The view is passed on as it is, so the caller's text has to last for the whole call.
  services.detect_java = [](std::string_view configured) { return settings::detect_java(configured); };
  return services;
}

}  // namespace zr::app
