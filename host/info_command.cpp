/*
 * Implements `pmhost info`: each file is loaded, its kit version and text printed, and its export
 * table listed and checked to be MP_GetFactory alone. A file that throws is reported to err and
 * counted, and the remaining files are still tried.
 */
#include "info_command.h"

#include "export_table.h"
#include "host_error.h"
#include "module_library.h"

namespace pmhost {

namespace {

void reportModule(const std::filesystem::path& file, std::ostream& out)
{
    // If loading throws, nothing of this file reaches out.
    auto lib = ModuleLibrary::load(file);
    const std::vector<std::string> exports = readExports(file);
    const KitInfo kit = lib->kitInfo();

    out << file.string() << "\n";
    out << "  kit: version " << kit.version << ", \"" << narrow(kit.text) << "\"\n";
    out << "  exports:";
    for (const auto& name : exports)
        out << " " << name;
    // An exact match: an empty table or any extra export fails; the list is printed before the
    // throw.
    const bool exportsOk = exports.size() == 1 && exports.front() == "MP_GetFactory";
    out << (exportsOk ? " (ok)" : " (expected MP_GetFactory alone)") << "\n";
    if (!exportsOk)
        throw HostError(file.string() + ": exports something other than MP_GetFactory alone");
}

} // namespace

int runInfo(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err)
{
    int failures = 0;
    for (const auto& file : files) {
        try {
            reportModule(file, out);
        } catch (const std::exception& e) {
            err << "pmhost: " << e.what() << "\n";
            ++failures;
        }
    }
    return failures;
}

} // namespace pmhost
