/*
 * Outside Windows builds, create makes no window-based panel and returns null.
 */
#include "engine/window_based_part.h"

namespace pmhost {

std::unique_ptr<WindowBasedPart> WindowBasedPart::create(const ModuleLibrary&, const std::string&, GuiHost&)
{
    return nullptr;
}

} // namespace pmhost
