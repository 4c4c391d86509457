// The counters and histograms the subsystems keep for the metrics page: plain atomics, cheap
// enough to bump on every record, read from any thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mox {

// A count that only goes up.
struct MetricCounter {
    std::atomic<uint64_t> value{0};
    void Add(uint64_t n = 1) { value.fetch_add(n, std::memory_order_relaxed); }
    uint64_t Get() const { return value.load(std::memory_order_relaxed); }
};

// A count bumped by many threads at once (one per request): each thread adds into a stripe on a
// cache line of its own, so that the threads never wait on each other's additions; Get sums the
// stripes.
struct StripedCounter {
    static constexpr size_t kStripes = 16;
    struct alignas(64) Stripe {
        std::atomic<uint64_t> value{0};
    };
    std::array<Stripe, kStripes> stripes{};

    // The stripe of the calling thread: threads are dealt the stripes in turn.
    static size_t ThreadStripe() {
        static std::atomic<size_t> next{0};
        thread_local const size_t mine = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
        return mine;
    }
    void Add(uint64_t n = 1) { stripes[ThreadStripe()].value.fetch_add(n, std::memory_order_relaxed); }
    uint64_t Get() const {
        uint64_t sum = 0;
        for (const Stripe& s : stripes) sum += s.value.load(std::memory_order_relaxed);
        return sum;
    }
};

// The bucket bounds of every duration histogram, in seconds: 1 ms to 10 s.
inline constexpr std::array<double, 12> kDurationBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                           0.1,   0.25,   0.5,   1.0,  2.5,   10.0};

// A histogram of durations over kDurationBounds: a count per bucket (not cumulative; the text
// output adds them up), the sum in microseconds and the number of observations.
struct DurationHistogram {
    std::array<std::atomic<uint64_t>, kDurationBounds.size() + 1> buckets{};  // the last: above every bound
    std::atomic<uint64_t> sumMicros{0};
    std::atomic<uint64_t> count{0};

    // Counts `n` observations of `seconds` (negative counts as 0).
    void Observe(double seconds, uint64_t n = 1) {
        if (seconds < 0) seconds = 0;
        size_t i = 0;
        while (i < kDurationBounds.size() && seconds > kDurationBounds[i]) ++i;
        buckets[i].fetch_add(n, std::memory_order_relaxed);
        sumMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6) * n, std::memory_order_relaxed);
        count.fetch_add(n, std::memory_order_relaxed);
    }
};

}  // namespace mox
