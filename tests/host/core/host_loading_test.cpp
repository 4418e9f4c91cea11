// Loading module files through the host library: the shipped modules, and every kind of bad
// file, each reported with the file and the cause.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/export_table.h"
#include "core/host_error.h"
#include "commands/info_command.h"
#include "core/module_library.h"
#include "module_paths.h"

using namespace pmhost;
using testing::HasSubstr;

namespace {

std::string loadError(const std::filesystem::path& file)
{
    try {
        ModuleLibrary::load(file);
    } catch (const HostError& e) {
        return e.what();
    }
    return "no error";
}

TEST(HostLoading, ShippedModulesLoadAndExportTheEntryPointAlone)
{
    for (const char* name : {"Orbelle", "Quadrel", "Sievelet"}) {
        const auto file = pmtest::builtModule(name);
        EXPECT_THAT(readExports(file), testing::ElementsAre("MP_GetFactory")) << name;
        auto lib = ModuleLibrary::load(file);
        ASSERT_NE(lib->factory2(), nullptr) << name;
        const KitInfo kit = lib->kitInfo();
        EXPECT_EQ(kit.version, 30800);
        EXPECT_EQ(kit.text.rfind(u"MS Compiler V", 0), 0u) << name;
    }
}

TEST(HostLoading, BadFilesAreReportedWithFileAndCause)
{
    const auto dir = std::filesystem::temp_directory_path() / "pmhost_loading_test";
    std::filesystem::create_directories(dir);
    const auto text = dir / "notes.pmx";
    std::ofstream(text) << "not a library";
    // A download that stopped half way: the system loader would map pages past the end.
    const auto cut = dir / "Cut.pmx";
    std::filesystem::copy_file(pmtest::builtModule("Sievelet"), cut);
    std::filesystem::resize_file(cut, 2048); // the headers, not the code they point at
    // A library of the other platform's format.
    const auto foreign = dir / "Foreign.pmx";
#if defined(_WIN32)
    std::ofstream(foreign, std::ios::binary) << std::string("\x7F" "ELF\x02\x01\x01", 7) << std::string(200, '\0');
    const std::string foreignCause = "not a 64-bit Windows library";
#else
    std::ofstream(foreign, std::ios::binary) << "MZ" << std::string(200, '\0');
    const std::string foreignCause = "not a 64-bit ELF shared library";
#endif

    struct Case {
        std::filesystem::path file;
        std::string cause;
    };
    for (const Case& c : {
             Case{dir / "missing.pmx", "no such file"},
             Case{dir, "not a regular file"},
             Case{text, "not a loadable module library"},
             Case{cut, "cut short"},
             Case{foreign, foreignCause},
             Case{pmtest::testModule("broken/NoEntry"), "does not export MP_GetFactory"},
             Case{pmtest::testModule("broken/StubbornFactory"), "answers neither IMpFactory2 nor IMpFactory"},
         }) {
        const std::string error = loadError(c.file);
        EXPECT_THAT(error, HasSubstr(c.file.string())) << error;
        EXPECT_THAT(error, HasSubstr(c.cause)) << error;
    }
    std::filesystem::remove_all(dir);
}

#if !defined(_WIN32) // a Windows library's exit handlers run after the program's own
// Held in static storage: destroyed at exit, after the module's own exit handler has deleted
// its factory.
std::unique_ptr<ModuleLibrary> heldUntilExit;

TEST(HostLoadingDeathTest, ALibraryHeldUntilExitLeavesTheDeletedFactoryAlone)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            heldUntilExit = ModuleLibrary::load(pmtest::builtModule("Orbelle"));
            heldUntilExit->createOrThrow(u"Orbelle", 0).reset();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
#endif

TEST(HostLoading, ExportTableOfATestModuleWithAnotherExport)
{
    EXPECT_THAT(readExports(pmtest::testModule("broken/NoEntry")), testing::Contains("notTheEntryPoint"));
    EXPECT_THROW(readExports(pmtest::testModule("missing")), HostError);
}

TEST(HostLoading, InfoPrintsTheKitAndFailsOnBadFiles)
{
    // A module without a description beside it: the kit alone.
    std::ostringstream out, err;
    EXPECT_EQ(runInfo({pmtest::testModule("TestKit")}, out, err), 0);
    EXPECT_THAT(out.str(), HasSubstr("kit: version 30800, \"MS Compiler V"));
    EXPECT_THAT(out.str(), HasSubstr("exports: MP_GetFactory (ok)"));
    EXPECT_EQ(err.str(), "");

    std::ostringstream out2, err2;
    EXPECT_EQ(runInfo({pmtest::testModule("broken/NoEntry"), pmtest::testModule("TestKit")}, out2, err2), 1);
    EXPECT_THAT(err2.str(), HasSubstr("NoEntry.pmx"));
    EXPECT_THAT(out2.str(), HasSubstr("TestKit.pmx"));
}

} // namespace
