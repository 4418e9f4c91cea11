// Planted faults for tests in the validator's own process: "Exiting Process" calls exit(0) once
// its trigger is set; "Closing Output" closes descriptor 1 (standard output) once its trigger is
// set. And what a module may do to whatever process it runs in: "Noisy Output" writes escape
// sequences to standard output and error output, "Moving Directory" changes the working
// directory, "Greedy Memory" allocates until it is refused.

#include "mp_sdk_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

class ExitingProcess : public pmi::MpBase2 {
public:
    ExitingProcess() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (trigger.getValue())
            std::exit(0);
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

class ClosingOutput : public pmi::MpBase2 {
public:
    ClosingOutput() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (trigger.getValue()) {
#if defined(_WIN32)
            _close(1);
#else
            close(1);
#endif
        }
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

class NoisyOutput : public pmi::MpBase2 {
public:
    NoisyOutput() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (!trigger.getValue())
            return;
        for (int i = 0; i < 1000; ++i) {
            std::fputs("\x1b[2Jnoisy\n", stdout);
            std::fputs("\x1b[31mnoisy error output\n", stderr);
        }
        std::fflush(stdout);
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

class MovingDirectory : public pmi::MpBase2 {
public:
    MovingDirectory() { initializePin(trigger); }
    void onPinsChanged() override
    {
        std::error_code ec;
        if (trigger.getValue())
            std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
};

class GreedyMemory : public pmi::MpBase2 {
public:
    GreedyMemory() { initializePin(trigger); }
    void onPinsChanged() override
    {
        if (!trigger.getValue())
            return;
        for (int i = 0; i < 1024; ++i) { // 64 GiB at most
            held.push_back(new char[size_t(64) << 20]);
            std::memset(held.back(), 1, size_t(64) << 20);
        }
    }

private:
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> trigger;
    std::vector<char*> held;
};

namespace {
pmi::RegisterPlugin<NoisyOutput, pmi::IMpPlugin2> noisy(pmi::MP_KIND_PROCESSOR, MP_TEXT("Noisy Output"));
pmi::RegisterPlugin<MovingDirectory, pmi::IMpPlugin2> moving(pmi::MP_KIND_PROCESSOR, MP_TEXT("Moving Directory"));
pmi::RegisterPlugin<GreedyMemory, pmi::IMpPlugin2> greedy(pmi::MP_KIND_PROCESSOR, MP_TEXT("Greedy Memory"));
pmi::RegisterPlugin<ExitingProcess, pmi::IMpPlugin2> exiting(pmi::MP_KIND_PROCESSOR, MP_TEXT("Exiting Process"));
pmi::RegisterPlugin<ClosingOutput, pmi::IMpPlugin2> closing(pmi::MP_KIND_PROCESSOR, MP_TEXT("Closing Output"));
}
