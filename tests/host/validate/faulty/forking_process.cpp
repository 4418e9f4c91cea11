// Planted fault (for ending what a test started): once its trigger is set, the processor starts
// processes that outlive its test: one stays in the test's process group, one leaves it for a
// session of its own and is handed on (its parent ends at once). Each sleeps for ten minutes and
// writes its process id into the folder PM_FORK_MARKS names, so that the test can look for it.

#include "mp_sdk_audio.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Writes the mark, tells the processor through `ready`, and sleeps.
void markAndSleep(int ready)
{
    if (const char* folder = std::getenv("PM_FORK_MARKS")) {
        const std::string file = std::string(folder) + "/" + std::to_string(getpid());
        if (std::FILE* f = std::fopen(file.c_str(), "w"))
            std::fclose(f);
    }
    const char done = 1;
    [[maybe_unused]] const ssize_t n = write(ready, &done, 1);
    sleep(600);
    _exit(0);
}

} // namespace

class ForkingProcess : public pmi::MpBase2 {
public:
    ForkingProcess() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (!trigger.getValue() || forked)
            return;
        forked = true;
        int ready[2];
        if (pipe(ready) != 0)
            return;
        if (fork() == 0)
            markAndSleep(ready[1]);  // in the test's process group
        if (fork() == 0) {
            setsid();  // a session of its own, out of the group
            if (fork() == 0)
                markAndSleep(ready[1]);
            _exit(0);  // its child is handed on
        }
        // Both are marked before the test goes on.
        char done[2];
        for (size_t got = 0; got < 2;) {
            const ssize_t n = read(ready[0], done, 2 - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        close(ready[0]);
        close(ready[1]);
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
    bool forked = false;
};

namespace {
pmi::RegisterPlugin<ForkingProcess, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("Forking Process"));
}
