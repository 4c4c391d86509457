// Every "now" in the server comes from a Clock: the system clock in the server,
// a settable fake in tests, so that timers and report periods never wait for real time.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>

namespace mox {

using SysTime = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    // The current wall-clock time.
    virtual SysTime Now() const = 0;
    // The current time in whole seconds since 1970-01-01 (what time() returns).
    std::time_t NowSeconds() const { return std::chrono::system_clock::to_time_t(Now()); }
};

class SystemClock final : public Clock {
public:
    SysTime Now() const override { return std::chrono::system_clock::now(); }
};

// A clock that stands still until a test sets or advances it. Safe to read from any thread.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::time_t start = 0) { SetSeconds(start); }
    SysTime Now() const override { return SysTime(std::chrono::nanoseconds(ns_.load())); }
    void Set(SysTime t) { ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count()); }
    void SetSeconds(std::time_t t) { Set(std::chrono::system_clock::from_time_t(t)); }
    void Advance(std::chrono::nanoseconds d) { ns_.fetch_add(d.count()); }

private:
    std::atomic<long long> ns_{0};
};

// Local calendar fields of a time, as the C library's localtime_r gives them.
std::tm LocalTm(std::time_t t);
// Seconds since 1970 of local calendar fields (mktime, with DST chosen by the library).
std::time_t FromLocalTm(std::tm tm);
// strftime of the local time of t; the result is cut at 127 characters.
std::string FormatLocalTime(std::time_t t, const char* format);

}  // namespace mox
