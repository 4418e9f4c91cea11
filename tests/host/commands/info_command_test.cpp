// pmhost info on the shipped modules with panels: every described class is created, its panel
// started the way the host starts one, and released, with nothing to report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "commands/info_command.h"
#include "module_paths.h"

using testing::HasSubstr;

namespace {

TEST(InfoCommand, ShippedPanelsAreStartedAndReleasedCleanly)
{
    // Quadrel's panel is built on the earlier GUI framework revision, whose checking build
    // stops when a panel is released without having been initialised once.
    struct Case {
        const char* module;
        const char* panelLine;
    };
    const Case cases[] = {
        {"Quadrel", "  class \"My Quadrel\", panel (kind 2), shown as \"Quadrel\": creates: yes\n"},
        {"Orbelle", "  class \"Orbelle\", panel (kind 2), shown as \"Orbelle\": creates: yes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        std::ostringstream out, err;
        EXPECT_EQ(pmhost::runInfo({pmtest::builtModule(c.module)}, out, err), 0);
        EXPECT_EQ(err.str(), "");
        EXPECT_THAT(out.str(), HasSubstr(c.panelLine));
    }
}

} // namespace
