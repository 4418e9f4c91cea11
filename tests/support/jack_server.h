#pragma once
// A JACK server of the test's own: jackd with its dummy driver (no sound card, no realtime
// rights), under a name no other test or job uses (the process id and a counter), stopped by
// its process id when the test ends.
//
// A machine runs at most eight JACK servers at a time (libjack's registry of servers has eight
// places): where other jobs hold them all, jackd says "Too many servers already active" and
// ends. The server then tries again for a while, as others' servers come and go; when no place
// frees up, unavailable() says why, and PMTEST_REQUIRE_JACK skips the test with that reason.
// Any other failure to start fails the test with jackd's own words.

#include <jack/jack.h>

#include <string>

#include "child_process.h"

namespace pmtest {

class JackServer {
public:
    explicit JackServer(int rate = 48000, int blockSize = 256)
    {
        // libjack's complaints about the probes before the server is up are not worth showing.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            name_ = "pmtest-" + std::to_string(getpid()) + "-" + std::to_string(counter()++);
            if (start(rate, blockSize))
                return;
            if (process_.output().find("Too many servers already active") == std::string::npos) {
                failure_ = "jackd did not start: " + process_.output();
                return;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                unavailable_ = "no JACK server can start on this machine now: jackd says \"Too many servers "
                               "already active\" (at most eight run at a time, and other jobs hold them all)";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool ready() const { return ready_; }
    // Why no server could start for a reason outside the test (see above); empty otherwise.
    const std::string& unavailable() const { return unavailable_; }
    // Why jackd failed otherwise; empty when it runs.
    const std::string& failure() const { return failure_; }
    // Ends the server now (its clients see it go). A server killed before it unregisters
    // leaves its entry in the machine's server registry, which holds few, so a busy machine
    // gets time to let it go.
    void stop() { process_.stop(kStopGrace); }
    const std::string& name() const { return name_; }
    std::string output() const { return process_.output(); }

private:
    static constexpr std::chrono::seconds kStopGrace{15};

    static int& counter()
    {
        static int n = 0;
        return n;
    }

    bool start(int rate, int blockSize)
    {
        process_ = ChildProcess({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", std::to_string(rate),
                                 "-p", std::to_string(blockSize), "-C", "2", "-P", "2"},
                                std::filesystem::temp_directory_path() / ("pmtest-jackd-" + name_ + ".log"));
        // Ready once it accepts a client.
        for (int attempt = 0; attempt < 100 && process_.running(); ++attempt) {
            jack_status_t status{};
            jack_client_t* probe = jack_client_open(
                "probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str());
            if (probe) {
                jack_client_close(probe);
                ready_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        process_.stop(kStopGrace);
        return false;
    }

    std::string name_;
    ChildProcess process_;
    bool ready_ = false;
    std::string unavailable_;
    std::string failure_;
};

} // namespace pmtest

// In a test body: skips the test when no server can start for want of a place, fails it with
// jackd's words for any other failure.
#define PMTEST_REQUIRE_JACK(server)                                                                  \
    do {                                                                                             \
        if (!(server).unavailable().empty())                                                         \
            GTEST_SKIP() << (server).unavailable();                                                  \
        ASSERT_TRUE((server).ready()) << (server).failure();                                         \
    } while (false)
