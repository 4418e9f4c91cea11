#pragma once
// What a panel sends (pinTransmit), checked against its description as it goes: a described pin,
// its type's wire size, an int within the described range, voice 0; a value sent on a pin
// described as an input is a warning. Each fault is reported once per test. Panels of both
// generations send through the same GUI services, so every panel test shares this.

#include <set>
#include <string>

#include "gui/gui_host.h"
#include "validate/catalogue.h"

namespace pmhost::validate {

class PanelSends {
public:
    // `host` is the panel's GUI services; all three must outlive this.
    PanelSends(const Subject& subject, TestContext& context, const GuiHost& host)
        : subject_(subject), context_(context), host_(host)
    {
    }

    // Checks every pinTransmit since the last check.
    void check();

    // A failure or a warning under `key`, the first time only.
    void report(const std::string& key, const std::string& detail);
    void warnOnce(const std::string& key, const std::string& detail);

private:
    const Subject& subject_;
    TestContext& context_;
    const GuiHost& host_;
    size_t seen_ = 0;
    std::set<std::string> reported_;
};

} // namespace pmhost::validate
