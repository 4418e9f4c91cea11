/*
 * Opens a user-space instruction counter for the calling thread, created disabled: start() zeroes
 * and enables it, and stop() disables and reads it. A failed open leaves fd_ negative, so start()
 * does nothing and stop() returns 0.
 */
#include "instruction_counter.h"

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace pmbench {

InstructionCounter::InstructionCounter()
{
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // pid 0 with cpu -1 counts this thread on any CPU; a failed call yields -1.
    fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

InstructionCounter::~InstructionCounter()
{
    if (fd_ >= 0)
        close(fd_);
}

void InstructionCounter::start()
{
    if (fd_ < 0)
        return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
}

uint64_t InstructionCounter::stop()
{
    if (fd_ < 0)
        return 0;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    // A short or failed read also reports 0.
    if (read(fd_, &count, sizeof count) != sizeof count)
        return 0;
    return count;
}

} // namespace pmbench
