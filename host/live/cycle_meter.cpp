/*
 * Sums, per audio cycle, the time spent working and the time its frames allow; end() adds to
 * relaxed atomics and raises the peak, and take() swaps each to zero one by one, so a cycle ending
 * mid-take can split across two readings.
 */
#include "live/cycle_meter.h"

namespace pmhost {

void CycleMeter::end(uint32_t frames) noexcept
{
    const auto busy = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    const uint64_t busyNs = static_cast<uint64_t>(busy.count());
    // 256 frames at 48000 Hz allow 256 * 1e9 / 48000 = 5333333 ns; a rate of 0 gives 0 and leaves
    // the peak alone.
    const uint64_t availableNs = sampleRate_ > 0 ? uint64_t(frames) * 1000000000ull / sampleRate_ : 0;
    busyNanoseconds_.fetch_add(busyNs, std::memory_order_relaxed);
    availableNanoseconds_.fetch_add(availableNs, std::memory_order_relaxed);
    cycles_.fetch_add(1, std::memory_order_relaxed);
    if (availableNs > 0) {
        // Parts per million: 2666666 ns busy of 5333333 is 500000, which take() shows as 50%; the
        // loop only ever raises the stored peak.
        const uint64_t share = busyNs * 1000000ull / availableNs;
        uint64_t peak = peakPerMillion_.load(std::memory_order_relaxed);
        while (share > peak && !peakPerMillion_.compare_exchange_weak(peak, share, std::memory_order_relaxed)) {
        }
    }
}

CycleMeter::Reading CycleMeter::take() noexcept
{
    const uint64_t busy = busyNanoseconds_.exchange(0, std::memory_order_relaxed);
    const uint64_t available = availableNanoseconds_.exchange(0, std::memory_order_relaxed);
    Reading r;
    r.cycles = cycles_.exchange(0, std::memory_order_relaxed);
    r.peakPercent = static_cast<double>(peakPerMillion_.exchange(0, std::memory_order_relaxed)) / 10000.0;
    r.averagePercent = available > 0 ? 100.0 * static_cast<double>(busy) / static_cast<double>(available) : 0.0;
    return r;
}

} // namespace pmhost
