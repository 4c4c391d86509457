// The figure records that the accounting hands to the report writers: what one finished call
// or one state change adds to (or, in the roll-ups, sets in) a row of a report table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

namespace mox {

// A short text of at most N characters; a longer one is cut when it is set.
template <size_t N>
struct ShortText {
    char text[N + 1] = {};
    void Set(std::string_view s) {
        size_t n = std::min(s.size(), N);
        std::memcpy(text, s.data(), n);
        text[n] = '\0';
    }
    std::string_view View() const { return std::string_view(text); }
};

inline constexpr int kBinCount = 7;  // six thresholds, and the bin above the last

struct ReportFigures {
    int32_t ansTime[kBinCount] = {};  // answer thresholds in seconds; the seventh is 0
    int32_t abnTime[kBinCount] = {};  // abandon thresholds in seconds; the seventh is 0
    int32_t allAgentBusyCount = 0;
    int32_t allLineBusyCount = 0;
    int32_t totalTimeAllAgentBusy = 0;
    int32_t totalTimeAllLineBusy = 0;
    int32_t incomingTalkTime = 0;
    int32_t busyTime = 0;
};

struct GroupFigures {
    ShortText<9> name;
    int32_t number = 0;
    int32_t numAllLineBusy = 0;
    int32_t totalTimeAllLineBusy = 0;
    int32_t numAllAgentBusy = 0;
    int32_t totalTimeAllAgentBusy = 0;
};

// Line subgroups count all-lines-busy, agent subgroups all-agents-busy.
struct SubgroupFigures {
    ShortText<9> name;
    int32_t number = 0;
    int32_t busyCount = 0;
    int32_t busyTime = 0;
};

struct LineFigures {
    ShortText<10> name;
    int32_t number = 0;
    int32_t noAnsOther = 0;
    int32_t noOverflow = 0;
    int32_t inCall = 0;
    int32_t noCallAnswer = 0;
    int32_t noOutcall = 0;
    int32_t abandonCall = 0;
    int32_t noCallAD = 0;
    int32_t noCallABT = 0;
    int32_t noHelpcall = 0;
    int32_t noTxcall = 0;
    int32_t noNtcall = 0;
    int32_t ansCallBin[kBinCount] = {};
    int32_t abnCallBin[kBinCount] = {};
    int32_t totalInNormalTime = 0;
    int32_t totalOutNormalTime = 0;
    int32_t totalHoldNormalTime = 0;
    int32_t totalAbandonTime = 0;
    int32_t totalLineBusyTime = 0;
    int32_t totalTransTime = 0;
};

struct AgentFigures {
    int32_t number = 0;
    ShortText<10> name;
    int32_t inCall = 0;
    int32_t noCallAnswer = 0;
    int32_t noOutcall = 0;
    int32_t noCallAD = 0;
    int32_t noCallABT = 0;
    int32_t noHelpcall = 0;
    int32_t noTxcall = 0;
    int32_t ansCallBin[kBinCount] = {};
    int32_t totalInNormalTime = 0;
    int32_t totalSigninTime = 0;
    int32_t totalOutNormalTime = 0;
    int32_t totalActiveTime = 0;
    int32_t totalBusyTime = 0;
    int32_t totalWrapupTime = 0;
    int32_t totalHelpTime = 0;
    int32_t totalTransTime = 0;
    int32_t noOverflow = 0;
};

struct DetailAgentFigures {
    std::time_t startTime = 0;  // seconds since 1970, local time; the row's datetime
    std::time_t endTime = 0;    // 0: the row has no end yet
    ShortText<15> name;
    int32_t number = 0;
    int32_t freeTime = 0;
    int32_t busyTime = 0;
    int32_t inCall = 0;
    int32_t inCallTime = 0;
    int32_t outCall = 0;
    int32_t outCallTime = 0;
    int32_t wrapupTime = 0;
    int32_t noOverflow = 0;
};

struct CustomerFigures {
    ShortText<10> name;  // stored and sought by its first 8 characters
    int32_t answer = 0;
    int32_t abandon = 0;
    int32_t night = 0;
    int32_t totalTalkTime = 0;
    int32_t totalAbandonTime = 0;
};

struct AccountFigures {
    int32_t groupNumber = 0;
    int32_t agentSubgroupNumber = 0;
    int32_t agentNumber = 0;
    int32_t accountNumber = 0;
    ShortText<20> accountName;  // stored by its first 18 characters
    int32_t noAccountBusy = 0;
    int32_t noSingleAccountBusy = 0;
    int32_t totalTalkTime = 0;
};

struct CustomerRouteFigures {
    int32_t tableNumber = 0;
    ShortText<31> tableName;
    int32_t inCall = 0;
    int32_t abandon = 0;
    int32_t message = 0;
    int32_t disconnect = 0;
    int32_t acd = 0;
    int32_t transfer = 0;
    int32_t recept = 0;
    int32_t defaultRoute = 0;  // the column "default"
    int32_t waitTime = 0;
};

struct NodeTrafficFigures {
    int32_t tableNumber = 0;
    int32_t nodeNumber = 0;
    ShortText<16> name;
    ShortText<31> description;
    int32_t count = 0;
};

struct TotalFigures {
    int32_t groupNumber = 0;
    int32_t inCall = 0;
    int32_t outCall = 0;
    int32_t answer = 0;
    int32_t abandon = 0;
    int32_t night = 0;
    int32_t noOverflow = 0;
    int32_t answerTime = 0;
    int32_t abandonTime = 0;
    int32_t inCallDuration = 0;
    int32_t outCallDuration = 0;
    int32_t answerAfterThres = 0;
};

}  // namespace mox
