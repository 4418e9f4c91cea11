#pragma once
// The part of a live run that must go on whatever the user-interface thread is doing: a thread
// of its own that calls `turn` every `period` until stopped. A windowing system's modal loop (a
// window moved or sized, its menu open) holds the user-interface thread for as long as the user
// likes; the take's draining, the input files read ahead, the status line and the watch for the
// run's end cannot wait that long.
//
// An exception out of `turn` ends the thread: failed() says so, and stop() throws it on the
// thread that stops it.
//
// Threads: built, stopped and destroyed on one thread (the main thread); `turn` runs on the
// keeper's. Ownership: what `turn` uses must outlive the keeper (or the stop()).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pmhost {

class RunKeeper {
public:
    // `turn` returns false to end the thread (a crash was written, say) without failing.
    RunKeeper(std::chrono::milliseconds period, std::function<bool()> turn);
    ~RunKeeper(); // stops, dropping any failure
    RunKeeper(const RunKeeper&) = delete;
    RunKeeper& operator=(const RunKeeper&) = delete;

    // The turn in progress finishes and the thread ends; then the failure, if any, is thrown.
    void stop();
    // As stop(), the failure returned as text ("" when none) instead of thrown.
    std::string halt() noexcept;
    // Any thread: whether a turn threw.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    void run();

    std::chrono::milliseconds period_;
    std::function<bool()> turn_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace pmhost
