#pragma once
// `pmhost info`: what each module file reports about itself.

#include <filesystem>
#include <ostream>
#include <vector>

namespace pmhost {

// Prints the kit version and text and checks the export table of every file. Returns the
// number of files that failed (0 when all are fine); failures are printed to `err`.
int runInfo(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err);

} // namespace pmhost
