#pragma once
// A virtual X display of the test's own (Xvfb), on a display number the server picks itself,
// stopped by its process id when the test ends.

#include <poll.h>

#include <string>

#include "child_process.h"

namespace pmtest {

class XServer {
public:
    // `screen`: the screen's WIDTHxHEIGHTxDEPTH.
    explicit XServer(const std::string& screen = "800x600x24")
    {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        // Xvfb writes the display number it took to the descriptor, once it accepts clients.
        process_ = ChildProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                 "-nolisten", "tcp"},
                                std::filesystem::temp_directory_path() /
                                    ("pmtest-xvfb-" + std::to_string(getpid()) + ".log"));
        close(fds[1]);
        std::string number;
        pollfd fd{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&fd, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            ADD_FAILURE() << "Xvfb did not start: " << process_.output();
        else
            name_ = ":" + number;
    }

    bool ready() const { return !name_.empty(); }
    // Ends the server now (its clients lose their connection).
    void stop() { process_.stop(); }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    ChildProcess process_;
    std::string name_;
};

} // namespace pmtest
