#pragma once
// Install step 6 for the launcher kinds official and other: the modpack's
// NeoForge installer run with the player's Java against the game folder, then
// the player's memory set on the profile it created.
#include <filesystem>
#include <string>
#include <string_view>

#include "installer/records/neoforge_target.h"
#include "installer/run/run_error.h"

namespace zr::run {
struct RunContext;
}

namespace zr::launchers {

// The program to run for a detected Java: a `java.exe` (any letter case) with a
// `javaw.exe` beside it runs the windowless one; anything else as found.
std::filesystem::path windowless_java(const std::filesystem::path& java);

// Runs `java -jar <installer_jar> --installClient <game folder>` in the game
// folder with its output discarded, reporting "Installing NeoForge..." every
// 100 ms and killing it on cancel; then updates launcher_profiles.json and
// launcher_profiles_microsoft_store.json under the launcher data root (else the
// game folder). Fails, or ends Cancelled, with the texts of messages.h.
run::StepResult configure_official_launcher(run::RunContext& ctx, const std::filesystem::path& installer_jar,
                                            const records::NeoForgeTarget& target);

}  // namespace zr::launchers
