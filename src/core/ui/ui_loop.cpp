#include "core/ui/ui_loop.h"

#include <algorithm>

namespace mox {

void UiLoop::SetTimer(int id, std::chrono::milliseconds period, std::function<void()> duty) {
    KillTimer(id);
    timers_.push_back(Timer{id, period, clock_.Now() + period, std::move(duty)});
}

void UiLoop::KillTimer(int id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; }),
                  timers_.end());
}

void UiLoop::Post(std::function<void()> task) {
    {
        std::lock_guard lk(m_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void UiLoop::RunOnce() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lk(m_);
        tasks.swap(tasks_);
    }
    for (auto& t : tasks) t();

    // Timers in the order they were started; a duty may start or kill timers, so look each
    // one up by id again.
    std::vector<int> ids;
    for (const auto& t : timers_) ids.push_back(t.id);
    for (int id : ids) {
        SysTime now = clock_.Now();
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
        if (it == timers_.end() || now < it->due) continue;
        // Keep the phase; a timer that fell behind by several periods fires only once.
        while (it->due <= now) it->due += it->period;
        auto duty = it->duty;  // the duty may kill its own timer
        duty();
    }
}

void UiLoop::Run() {
    BindToCurrentThread();
    for (;;) {
        {
            std::lock_guard lk(m_);
            if (quit_) return;
        }
        RunOnce();
        std::unique_lock lk(m_);
        if (quit_) return;
        if (!tasks_.empty()) continue;
        // Sleep until the next timer is due; at most 50 ms, so a clock that is set from
        // outside (a fake clock, or the system clock stepped) is noticed soon.
        auto wait = std::chrono::milliseconds(50);
        SysTime now = clock_.Now();
        for (const auto& t : timers_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now);
            if (left < wait) wait = left;
        }
        if (wait.count() > 0) cv_.wait_for(lk, wait, [&] { return quit_ || !tasks_.empty(); });
    }
}

void UiLoop::Quit() {
    {
        std::lock_guard lk(m_);
        quit_ = true;
    }
    cv_.notify_one();
}

}  // namespace mox
