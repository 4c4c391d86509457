// Call events with numbers out of range or naming calls, lines or groups that do not exist:
// each is ignored without a message, changes nothing and cuts no record.
#include <gtest/gtest.h>

#include <sstream>

#include "call_scenarios.h"
#include "scenario_fixture.h"

namespace mox::test {
namespace {

// Every counter, call, line and agent state, as text, to compare before and after.
std::string Snapshot(ScenarioFixture& f) {
    // Text lets a single comparison cover the whole state, and a failure prints both versions. A
    // field left out here can change unnoticed, so a new counter that events may touch belongs in
    // the list.
    std::ostringstream o;
    // Groups carry no tag and are told apart by position; record 0, the system's totals, is among
    // them.
    for (const auto& g : f.state.groups)
        o << g.inCallDay << ' ' << g.answeredDay << ' ' << g.abandonedDay << ' ' << g.lateDay << ' ' << g.outCallDay
          << ' ' << g.agentsAvailable << ' ' << g.agentsInbound << ' ' << g.agentsOutbound << ' ' << g.agentsBusy << ' '
          << g.linesTotal << ' ' << g.linesInUse << ' ' << g.callsIncoming << ' ' << g.callsOutgoing << ' '
          << g.callsQueued << ';';
    for (const auto& c : f.state.calls)
        o << "c" << c.callId << ' ' << c.callState << ' ' << c.callGroup << ' ' << c.callLineId << ' ' << c.overflowed
          << ' ' << c.transferPending << ' ' << c.connected << ';';
    for (const auto& l : f.state.lines) o << "l" << l.lineId << ' ' << l.lineState << ' ' << l.lineCallId << ';';
    for (const auto& a : f.state.agents) o << "a" << a.agentId << ' ' << a.state << ' ' << a.currentCallId << ';';
    return o.str();
}

// One row of the table below: why the event must be ignored, which also becomes the test's name,
// and the event itself.
struct BadEvent {
    const char* why;
    ScenarioStep step;
};

class IgnoredCallEvent : public testing::TestWithParam<BadEvent> {};

// Builds a small busy state, takes a snapshot, feeds the one bad event and compares. State,
// records and UI log are checked separately, because an ignored event must leave no trace in any
// of them.
TEST_P(IgnoredCallEvent, ChangesNothingAndCutsNoRecord) {
    ScenarioFixture f;
    // A call centre with something going on: agent 11 signed in, call 5 queued on line 101.
    f.Feed(SignIn(0, 11, 1));
    f.Feed(Queued(10, 5, 101, 1));
    // Drops whatever the setup cut, so that the check below sees only what the bad event caused.
    f.TakeRecords();
    const std::string before = Snapshot(f);
    const size_t uiLines = UiLogLines(f.logs.ui, 0, nullptr).size();

    ScenarioStep step = GetParam().step;
    // The table gives every step time 0; 20 puts it after the sign-in at 0 and the queueing at 10.
    step.at = 20;
    f.Feed(step);

    EXPECT_EQ(Snapshot(f), before);
    EXPECT_TRUE(f.TakeRecords().empty());
    EXPECT_EQ(UiLogLines(f.logs.ui, 0, nullptr).size(), uiLines);
}

const BadEvent kBadEvents[] = {
    {"queued call 256", {0, 3, {"256", "102", "0", "1", "0", "x"}}},
    {"queued call -1", {0, 3, {"-1", "102", "0", "1", "0", "x"}}},
    {"queued in group 0", {0, 3, {"6", "102", "0", "0", "0", "x"}}},
    {"queued in group 51", {0, 3, {"6", "102", "0", "51", "0", "x"}}},
    {"queued on line 0", {0, 3, {"6", "0", "0", "1", "0", "x"}}},
    {"queued with words for numbers", {0, 3, {"six", "line", "0", "group", "0", "x"}}},
    {"presented call 300", {0, 4, {"300", "0", "X", "1", "101", "1", "0", "x"}}},
    {"presented with a text beginning L", {0, 4, {"5", "0", "Lamp", "1", "101", "1", "0", "x"}}},
    {"presented unknown call on its line", {0, 4, {"9", "0", "X", "1", "102", "1", "0", "x"}}},
    {"answered call 999", {0, 5, {"999", "11", "2011", "0"}}},
    {"answered by an unknown agent on a known set", {0, 5, {"5", "77", "2011", "0"}}},
    {"released call 256", {0, 6, {"256", "11", "0"}}},
    {"released unknown call without agent", {0, 6, {"77", "0", "0"}}},
    {"released unknown call of an unknown agent", {0, 6, {"77", "55", "0"}}},
    {"released unknown call of an available agent", {0, 6, {"77", "11", "0"}}},
    {"abandoned unknown call", {0, 7, {"77"}}},
    {"abandoned call -5", {0, 7, {"-5"}}},
    {"overflowed to group 0", {0, 8, {"5", "1", "0"}}},
    {"overflowed from group 51", {0, 8, {"5", "51", "2"}}},
    {"overflowed unknown call", {0, 8, {"77", "1", "2"}}},
    {"outgoing call 256", {0, 9, {"256", "11", "0", "1", "102", "1"}}},
    {"outgoing on the line the call is on", {0, 9, {"5", "11", "0", "1", "101", "1"}}},
    {"transfer of an unknown call", {0, 10, {"77", "11", "2012"}}},
    {"held unknown call", {0, 13, {"77", "101", "0", "0", "0"}}},
    {"requeued call that is not held", {0, 17, {"5", "0", "0"}}},
    {"requeued unknown call", {0, 17, {"77", "0", "0"}}},
    {"moved to group 51", {0, 18, {"5", "1", "51"}}},
    {"moved from group 0", {0, 18, {"5", "0", "2"}}},
    {"moved unknown call", {0, 18, {"77", "1", "2"}}},
    {"held on its line, unknown call", {0, 19, {"77", "0"}}},
};

std::string BadEventName(const testing::TestParamInfo<BadEvent>& info) {
    std::string n;
    // GoogleTest wants names of letters, digits and underscores, so "queued call -1" becomes
    // "queued_call__1". Two reasons that differ only in punctuation would give the same name,
    // which is not allowed. The cast matters because isalnum is undefined for a negative char.
    for (const char* p = info.param.why; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(CallEvents, IgnoredCallEvent, testing::ValuesIn(kBadEvents), BadEventName);

// A call answered while its transfer flag is up keeps no answer time; queued again on its line,
// its records measure nothing from that time it never had.
TEST(CallEventOrder, SpansFromATimeNeverSetAreZero) {
    ScenarioFixture f;
    f.Feed(SignIn(0, 11, 1));
    f.Feed(Queued(10, 5, 101, 1));
    // The transfer starts before the answer at 30, so the flag is already up when agent 11
    // answers.
    f.Feed(TransferStarted(20, 5, 11, 2011));
    f.Feed(Answered(30, 5, 11));
    f.Feed(Queued(40, 6, 101, 1));
    f.Feed(Abandoned(50, 6));
    for (const ExpectedRecord& r : f.TakeRecords()) {
        // Names the record type in a failure message, since the loop checks several records with
        // the same lines.
        SCOPED_TRACE(r.type);
        for (int32_t span : {r.wait, r.talk}) {
            EXPECT_GE(span, 0);
            // The whole scenario lasts 50 seconds, so no true span can be longer; one measured
            // from an unset time would be far outside 0 to 50.
            EXPECT_LE(span, 50);
        }
    }
}

}  // namespace
}  // namespace mox::test
