/*
 * Checks the timers of UiLoop and the handing of work to its thread. The timer tests move a
 * FakeClock by hand and call RunOnce after each step, so which timers are due never depends on
 * real time. The thread test instead leaves Run going on a second thread until a posted task calls
 * Quit.
 */
#include <gtest/gtest.h>
#include <thread>

#include "core/ui/ui_loop.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

TEST(UiLoop, TimersFireOncePerPeriodOfTheFakeClockInStartOrder) {
    FakeClock clock(1000);
    UiLoop loop(clock);
    std::vector<int> fired;
    loop.SetTimer(731, milliseconds(1000), [&] { fired.push_back(731); });
    loop.SetTimer(732, milliseconds(1000), [&] { fired.push_back(732); });
    loop.SetTimer(8001, milliseconds(1000), [&] { fired.push_back(8001); });
    loop.RunOnce();
    EXPECT_TRUE(fired.empty());
    clock.Advance(milliseconds(999));
    loop.RunOnce();
    EXPECT_TRUE(fired.empty());
    clock.Advance(milliseconds(1));
    loop.RunOnce();
    EXPECT_EQ(fired, (std::vector<int>{731, 732, 8001}));
    fired.clear();
    // A loop that fell five seconds behind fires each timer once, as window timers do.
    clock.Advance(milliseconds(5000));
    loop.RunOnce();
    // The second pass at the same time must add nothing: the missed periods are dropped, not made
    // up one per pass.
    loop.RunOnce();
    EXPECT_EQ(fired, (std::vector<int>{731, 732, 8001}));
    fired.clear();
    loop.KillTimer(732);
    clock.Advance(milliseconds(1000));
    loop.RunOnce();
    EXPECT_EQ(fired, (std::vector<int>{731, 8001}));
}

TEST(UiLoop, PostedTasksRunOnTheUiThreadAndHandResultsBack) {
    FakeClock clock(1000);
    UiLoop loop(clock);
    std::thread::id uiId;
    std::promise<void> bound;
    std::thread ui([&] {
        uiId = std::this_thread::get_id();
        loop.BindToCurrentThread();
        bound.set_value();
        loop.Run();
    });
    // Once this returns, the loop is bound to the other thread, so the Call below has to be handed
    // over and cannot run in place.
    bound.get_future().wait();
    // A worker asks the UI thread for a value and waits for it.
    auto fut = loop.Call([&] { return std::this_thread::get_id() == uiId ? 42 : -1; });
    EXPECT_EQ(fut.get(), 42);
    loop.Post([&] { loop.Quit(); });
    ui.join();
}

TEST(UiLoop, CallOnTheUiThreadRunsAtOnce) {
    FakeClock clock(1000);
    UiLoop loop(clock);
    loop.BindToCurrentThread();
    // Nobody runs the loop here. A task that was only queued would never finish, and get() would
    // block for ever.
    EXPECT_EQ(loop.Call([] { return 7; }).get(), 7);
}

TEST(UiLoop, ADutyMayKillItsOwnTimer) {
    FakeClock clock(1000);
    UiLoop loop(clock);
    int n = 0;
    loop.SetTimer(1, milliseconds(1000), [&] {
        ++n;
        // The timer is removed while its own callback is running, so three due times still count
        // only one call.
        loop.KillTimer(1);
    });
    for (int i = 0; i < 3; ++i) {
        clock.Advance(milliseconds(1000));
        loop.RunOnce();
    }
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace mox
