#pragma once
// Counts the instructions this thread retires in user space between start() and stop(), through
// the kernel's performance counters. Where they cannot be opened (no permission, no such
// hardware counter, a virtual machine without them), available() is false.

#include <cstdint>

namespace pmbench {

class InstructionCounter {
public:
    InstructionCounter();
    ~InstructionCounter();
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool available() const { return fd_ >= 0; }
    void start();
    // Instructions since start(); 0 when not available.
    uint64_t stop();

private:
    int fd_ = -1;
};

} // namespace pmbench
