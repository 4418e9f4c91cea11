#pragma once
// A JACK server of the test's own: jackd with its dummy driver (no sound card, no realtime
// rights), under a name no other test uses, stopped by its process id when the test ends.

#include <jack/jack.h>

#include <string>

#include "child_process.h"

namespace pmtest {

class JackServer {
public:
    explicit JackServer(int rate = 48000, int blockSize = 256)
        : name_("pmtest-" + std::to_string(getpid()) + "-" + std::to_string(counter()++))
    {
        process_ = ChildProcess({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", std::to_string(rate),
                                 "-p", std::to_string(blockSize), "-C", "2", "-P", "2"},
                                std::filesystem::temp_directory_path() / ("pmtest-jackd-" + name_ + ".log"));
        // Ready once it accepts a client; libjack's complaints about the attempts before are
        // not worth showing.
        jack_set_error_function([](const char*) {});
        for (int attempt = 0; attempt < 100 && process_.running(); ++attempt) {
            jack_status_t status{};
            jack_client_t* probe = jack_client_open(
                "probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str());
            if (probe) {
                jack_client_close(probe);
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "jackd did not start: " << process_.output();
    }

    bool ready() const { return ready_; }
    // Ends the server now (its clients see it go).
    void stop() { process_.stop(); }
    const std::string& name() const { return name_; }
    std::string output() const { return process_.output(); }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }

    std::string name_;
    ChildProcess process_;
    bool ready_ = false;
};

} // namespace pmtest
