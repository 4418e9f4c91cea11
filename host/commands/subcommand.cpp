/*
 * Reports whether the parse matched the subcommand that command_ holds.
 */
#include "commands/subcommand.h"

#include <CLI/CLI.hpp>

namespace pmhost {

bool Subcommand::chosen() const
{
    return command_->parsed();
}

} // namespace pmhost
