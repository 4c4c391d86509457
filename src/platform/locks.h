// Timed locks with the names and wait times the server's design gives them. A wait that times
// out is reported to the caller, who decides (most go on without the data or answer failure).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/thread_annotations.h"

namespace mox {

// Names of the process-wide locks.
inline constexpr std::string_view kLiveStateLockName = "Vireo ACD Call Processing";
inline constexpr std::string_view kAckLockName = "Acknowledgement Mutex";
inline constexpr std::string_view kHeartbeatLockName = "Heart Beat Mutex";
inline constexpr std::string_view kAuthenticateLockName = "Authenticate Mutex";

// Wait times in milliseconds.
namespace wait {
inline constexpr std::chrono::milliseconds kLiveStateLink{1000};      // link thread and requests
inline constexpr std::chrono::milliseconds kLiveStateReset{5000};     // ResetLiveState
inline constexpr std::chrono::milliseconds kLiveStateTransfer{250};   // data-transfer request
inline constexpr std::chrono::milliseconds kAckAppend{250};
inline constexpr std::chrono::milliseconds kAckSend{750};
inline constexpr std::chrono::milliseconds kHeartbeatNote{250};
inline constexpr std::chrono::milliseconds kHeartbeatPoll{100};
inline constexpr std::chrono::milliseconds kUiLog{500};
inline constexpr std::chrono::milliseconds kUiLogClear{2000};
}  // namespace wait

// A mutex that carries its name, for log lines and debugging, and counts its releases, so that
// a copy of what it guards can tell whether the lock has been held since the copy was made.
class CAPABILITY("mutex") NamedMutex {
public:
    explicit NamedMutex(std::string_view name) : name_(name) {}
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    std::string_view Name() const { return name_; }
    // An uncontended lock is taken without reading the clock for the deadline.
    bool TryLockFor(std::chrono::milliseconds d) TRY_ACQUIRE(true) { return m_.try_lock() || m_.try_lock_for(d); }
    void Lock() ACQUIRE() { m_.lock(); }
    void Unlock() RELEASE() { unlock(); }

    // For std::unique_lock and friends.
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() {
        // Counted while still held: a thread that takes the lock next sees the count moved.
        releases_.fetch_add(1, std::memory_order_release);
        m_.unlock();
    }
    bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }
    template <class R, class P>
    bool try_lock_for(const std::chrono::duration<R, P>& d) TRY_ACQUIRE(true) {
        return m_.try_lock_for(d);
    }

    // How many times the lock has been released.
    uint64_t Releases() const { return releases_.load(std::memory_order_acquire); }

private:
    std::string_view name_;
    std::timed_mutex m_;
    std::atomic<uint64_t> releases_{0};
};

// Scoped timed wait: Owns() tells whether the lock was taken within the wait. For the
// analysis the lock is held from here to the end of the scope or Release(): every user
// checks Owns() (or the bool) before it touches what the lock guards.
class SCOPED_CAPABILITY TimedLock {
public:
    TimedLock(NamedMutex& m, std::chrono::milliseconds wait) ACQUIRE(m) NO_THREAD_SAFETY_ANALYSIS
        : m_(m), owns_(m.TryLockFor(wait)) {}
    ~TimedLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        if (owns_) m_.Unlock();
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;

    bool Owns() const { return owns_; }
    explicit operator bool() const { return owns_; }
    void Release() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
        if (owns_) m_.Unlock();
        owns_ = false;
    }

private:
    NamedMutex& m_;
    bool owns_;
};

}  // namespace mox
