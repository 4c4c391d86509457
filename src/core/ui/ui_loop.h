// The UI thread's loop: it fires the one-second timers (731 queue, 732 clock, 8001 heart-beat)
// and runs tasks that other threads post to it. All report writing happens here.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace mox {

inline constexpr int kQueueTimerId = 731;
inline constexpr int kClockTimerId = 732;
inline constexpr int kHeartbeatTimerId = 8001;

class UiLoop {
public:
    explicit UiLoop(const Clock& clock) : clock_(clock) {}
    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    // Starts (or restarts) a timer: its duty runs each time `period` has passed on the clock.
    // UI thread, or before the loop runs.
    void SetTimer(int id, std::chrono::milliseconds period, std::function<void()> duty);
    void KillTimer(int id);

    // Queues a task for the UI thread. Any thread.
    void Post(std::function<void()> task);
    // Runs `fn` on the UI thread and hands its result back through the future. Called on the
    // UI thread itself, it runs at once (waiting would never end).
    template <class F>
    auto Call(F fn) -> std::future<decltype(fn())> {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto fut = task->get_future();
        if (OnUiThread())
            (*task)();
        else
            Post([task] { (*task)(); });
        return fut;
    }

    // One turn: the posted tasks, then every timer that is due (a timer that fell behind
    // fires once, as window timers do). UI thread.
    void RunOnce();
    // Turns until Quit; makes the calling thread the UI thread.
    void Run();
    // Ends Run after the current turn. Any thread.
    void Quit();

    void BindToCurrentThread() { uiThread_ = std::this_thread::get_id(); }
    bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

private:
    struct Timer {
        int id;
        std::chrono::milliseconds period;
        SysTime due;
        std::function<void()> duty;
    };

    const Clock& clock_;
    std::vector<Timer> timers_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    std::atomic<std::thread::id> uiThread_{std::this_thread::get_id()};
};

}  // namespace mox
