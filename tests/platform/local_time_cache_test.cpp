#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/local_time_cache.h"

namespace mox {
namespace {

// Sets the process's time zone for one test and puts UTC back after it.
class ZoneScope {
public:
    explicit ZoneScope(const std::string& zone) {
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~ZoneScope() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Rules written out (they need no zone files), and zone files where the machine has them:
// changes at 02:00 and 03:00, a change of half an hour, changes at midnight (a day without
// 00:00), and leap seconds counted in time_t.
std::vector<std::string> Zones() {
    std::vector<std::string> zones = {"UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                                      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3",
                                      "<-03>3<-02>,M10.3.0/0,M2.3.0/0"};
    for (const char* file : {"Europe/London", "Australia/Lord_Howe", "America/Sao_Paulo", "right/Europe/Berlin"})
        if (FileExists(std::string("/usr/share/zoneinfo/") + file)) zones.push_back(std::string(":") + file);
    return zones;
}

// Instants that matter: every change of offset in 2026 and 2027 with every second of the
// minutes around it and a coarser walk over the hours around it; the last and first seconds of
// every month; two leap seconds; and a walk over a whole year.
std::vector<std::time_t> Instants() {
    std::vector<std::time_t> out;
    auto around = [&](std::time_t t) {
        for (std::time_t d = -90; d <= 90; ++d) out.push_back(t + d);
        for (std::time_t d = -3 * 3600; d <= 3 * 3600; d += 97) out.push_back(t + d);
    };
    const std::time_t from = 1767225600, to = 1830297600;  // 2026-01-01 to 2028-01-01 UTC
    std::tm prev = LocalTm(from);
    for (std::time_t t = from + 1800; t < to; t += 1800) {
        std::tm now = LocalTm(t);
        if (now.tm_gmtoff != prev.tm_gmtoff || now.tm_isdst != prev.tm_isdst) {
            std::time_t lo = t - 1800, hi = t;  // the change lies in (lo, hi]
            while (hi - lo > 1) {
                std::time_t mid = lo + (hi - lo) / 2;
                std::tm m = LocalTm(mid);
                (m.tm_gmtoff == prev.tm_gmtoff && m.tm_isdst == prev.tm_isdst ? lo : hi) = mid;
            }
            around(hi);
        }
        if (now.tm_mon != prev.tm_mon && now.tm_year == 126) around(t - (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec));
        prev = now;
    }
    around(1435708800 + 26);  // 2015-06-30 23:59:60 UTC, counted as the right/ zones count
    around(1483228800 + 27);  // 2016-12-31 23:59:60 UTC
    for (std::time_t t = from; t < from + 366 * 86400; t += 2027) out.push_back(t);
    return out;
}

void ExpectSameFields(const std::tm& want, const std::tm& got, std::time_t t) {
    ASSERT_EQ(want.tm_year, got.tm_year) << t;
    ASSERT_EQ(want.tm_mon, got.tm_mon) << t;
    ASSERT_EQ(want.tm_mday, got.tm_mday) << t;
    ASSERT_EQ(want.tm_hour, got.tm_hour) << t;
    ASSERT_EQ(want.tm_min, got.tm_min) << t;
    ASSERT_EQ(want.tm_sec, got.tm_sec) << t;
    ASSERT_EQ(want.tm_wday, got.tm_wday) << t;
    ASSERT_EQ(want.tm_yday, got.tm_yday) << t;
    ASSERT_EQ(want.tm_isdst, got.tm_isdst) << t;
    ASSERT_EQ(want.tm_gmtoff, got.tm_gmtoff) << t;
}

// Local fields to turn back into instants: each instant's own, the same wall-clock time an
// hour later (which lands in skipped and repeated hours next to a change), and fields out of
// range that the library carries over, each with every daylight-saving flag.
std::vector<std::tm> FieldsNear(std::time_t t) {
    std::vector<std::tm> out;
    const std::tm own = LocalTm(t);
    std::tm later = own;
    later.tm_hour = (own.tm_hour + 1) % 24;
    std::tm carried = own;
    carried.tm_mday += 31;
    carried.tm_min += 75;
    for (const std::tm& base : {own, later, carried})
        for (int dst : {-1, 0, 1}) {
            std::tm f = base;
            f.tm_isdst = dst;
            f.tm_wday = f.tm_yday = -7;  // ignored by mktime
            out.push_back(f);
        }
    return out;
}

TEST(LocalTimeCache, AnswersExactlyAsTheLibraryAroundEveryChangeAndMonthEnd) {
    for (const std::string& zone : Zones()) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        std::vector<std::time_t> instants = Instants();
        std::sort(instants.begin(), instants.end());
        std::vector<std::time_t> shuffled = instants;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
        // In order, as a drain sees its records, and jumping about.
        for (const std::vector<std::time_t>* order : {&instants, &shuffled}) {
            LocalTimeCache cache;
            for (size_t i = 0; i < order->size(); ++i) {
                const std::time_t t = (*order)[i];
                ExpectSameFields(LocalTm(t), LocalTm(cache, t), t);
                if (i % 7 != 0) continue;  // every seventh instant: the way back as well
                for (std::tm f : FieldsNear(t)) {
                    std::tm plain = f;
                    ASSERT_EQ(mktime(&plain), MakeLocalTime(cache, f)) << t << " isdst " << f.tm_isdst;
                    ASSERT_EQ(FromLocalTm(f), FromLocalTm(cache, f)) << t;
                }
                if (HasFatalFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace mox
