#pragma once

#include <stdexcept>
#include <string>

namespace pmhost {

// Every failure the host reports to its user: the message names the file and the cause.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pmhost
