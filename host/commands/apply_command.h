#pragma once
// `pmhost apply`: a chain of modules run on each input file, each file into an output of its
// own, many files at once on the machine's cores in one process; a progress line for the whole
// batch, a line per file written, the failures named with their causes.

#include <istream>
#include <ostream>

#include "commands/apply_request.h"

namespace pmhost {

// Returns the exit status: 0 when every file was written, 1 when any failed. Throws HostError
// for what stops the whole batch before it starts (a module that cannot be loaded, a value
// that does not fit its pin, outputs that meet inputs or each other). Throws Interrupted
// (core/interruption.h) after a signal stopped the batch, once it has said what stays.
// `progress`: draw the progress line on `err`. An input "-" is read whole from `standardInput`
// into a temporary file first; an output "-" is written to a temporary file, then copied to
// `standardOutput` (both binary streams), and the report then goes to `err`.
int runApply(const ApplyRequest& request, bool progress, std::ostream& out, std::ostream& err,
             std::istream& standardInput, std::ostream& standardOutput);

} // namespace pmhost
