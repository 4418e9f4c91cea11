#pragma once
// The files a patch's run writes (its recordings, panel snapshots and the event log, in one
// output folder) beside the files it reads (the patch, its modules and their descriptions, its
// audio and MIDI input files), as one plan to check before the run starts: see
// io/output_plan.h. Entries from the patch are named with their file:line:column.

#include <filesystem>

#include "io/output_plan.h"
#include "patch/patch.h"

namespace pmhost {

// The name of the event log in the output folder.
inline constexpr const char* kEventLogName = "events.jsonl";

// `withLog`: the run writes the event log too. `withSnapshots`: the run takes the snapshots
// (an offline run; a live run leaves the scripts to the user).
io::OutputPlan planPatchOutputs(const Patch& patch, const std::filesystem::path& folder, bool withLog = true,
                                bool withSnapshots = true);

} // namespace pmhost
