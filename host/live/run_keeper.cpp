/*
 * Calls `turn` on a thread of its own every `period` until stop(); halt() and the destructor stop
 * it without throwing. The wait is on a condition variable, so stop() ends a sleeping thread at
 * once instead of after the rest of the period.
 */
#include "live/run_keeper.h"

namespace pmhost {

RunKeeper::RunKeeper(std::chrono::milliseconds period, std::function<bool()> turn)
    : period_(period), turn_(std::move(turn)), thread_([this] { run(); })
{
}

RunKeeper::~RunKeeper()
{
    halt();
}

void RunKeeper::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The lock is not held during the turn, so stop() can set stopping_ meanwhile; a turn that
        // throws leaves goOn false and so ends the thread.
        lock.unlock();
        bool goOn = false;
        try {
            goOn = turn_();
        } catch (...) {
            failure_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
        lock.lock();
        if (!goOn)
            return;
        wake_.wait_for(lock, period_, [this] { return stopping_; });
    }
}

void RunKeeper::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // failure_ is read only after the join, when the keeper's thread can no longer write it, so it
    // needs no lock.
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

std::string RunKeeper::halt() noexcept
{
    try {
        stop();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
    return {};
}

} // namespace pmhost
