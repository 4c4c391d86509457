// An auto-reset event: Set wakes one waiter (or the next one to wait) and the event resets
// itself as that waiter returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mox {

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool signalled = false) : signalled_(signalled) {}

    void Set() {
        {
            std::lock_guard lk(m_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    void Reset() {
        std::lock_guard lk(m_);
        signalled_ = false;
    }
    // True when the event was signalled within the wait; the event is reset then.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lk(m_);
        if (!cv_.wait_for(lk, timeout, [&] { return signalled_; })) return false;
        signalled_ = false;
        return true;
    }
    // Non-blocking test-and-reset. It never touches the condition variable: a zero-length
    // timed wait would still cost a system call, and the link tests this on every pass.
    bool TryWait() {
        std::lock_guard lk(m_);
        if (!signalled_) return false;
        signalled_ = false;
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_;
};

}  // namespace mox
