// The report files of the running server and the report clock that moves them.
#pragma once

#include <ctime>
#include <string>

namespace mox {

struct ReportSet {
    std::string reportDir = "./stats/";
    std::time_t clockTime = 0;         // the report clock: seconds since 1970 of the last accounted record
    std::time_t lastRollOver = 0;
};

}  // namespace mox
