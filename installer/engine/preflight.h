#pragma once
// What would stop an install halfway, refused before step 4 changes anything:
// the run would otherwise leave the player's folders moved aside and the pack
// not in place.
#include "installer/run/run_context.h"
#include "installer/run/run_error.h"

namespace zr::engine {

// An entry of the game folder of the wrong kind where the run puts a folder (a
// modpack folder the pack holds) or writes a file (options.txt, servers.dat,
// the version and mode markers): refused with a text naming it.
run::StepResult check_entry_kinds(const run::RunContext& ctx);

// The volume of the game folder without room for what the run writes: the
// pack's files, the vanilla snapshot of the managed entries when
// `vanilla_snapshot` is set, the modpack snapshot of step 8, the copies step 7
// keeps, and the modpack mode's files brought back when `bring_back` is set.
run::StepResult check_space_for_copies(const run::RunContext& ctx, bool vanilla_snapshot, bool bring_back);

}  // namespace zr::engine
