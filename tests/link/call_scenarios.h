// Whole calls as the CC sends them, with the counters, states and call records each must leave
// behind. Every scenario starts from the same call centre: lines 101 and 102 in group 1, 201 in
// group 2, 901 in group 9, all configured; every group with alarm 20 s and service 40 s; no
// agent signed in until the scenario's own sign-ins. The CC's clock equals the local clock.
#pragma once

#include <string>
#include <vector>

namespace mox::test {

// One link record: seconds after the scenario's start, event type, fields 1..N.
struct ScenarioStep {
    int at;
    int type;
    std::vector<std::string> fields;
};

// One call record as it lands in the pending-record queue. Type 40 stands for the abandoned-call
// record (a pending record of kind 2), of which only the group is compared.
struct ExpectedRecord {
    int type;
    int cls;
    int group;
    int lineSubgroup;
    int lineId;
    int agentSubgroup;
    int agentId;
    int wait;
    int talk;
};

// A group counter by its name in GroupStats, for group 0..50.
struct ExpectedCounter {
    int group;
    std::string field;
    int value;
};

struct ExpectedAgent {
    int agentId;
    int state;  // 0 Available, 2 Busy, 4 OnInboundCall, 5 OnOutboundCall, 6 SignedOut, 7 WrapUp
};

struct ExpectedLine {
    int lineId;
    bool exists;
    int state;  // when it exists
};

struct CallScenario {
    std::string name;
    std::vector<ScenarioStep> steps;       // records of call events (3..10, 13, 17..19) are compared
    std::vector<ExpectedRecord> records;   // in emission order
    std::vector<ExpectedCounter> counters;
    std::vector<ExpectedAgent> agents;
    std::vector<ExpectedLine> lines;
    std::vector<int> temporaryLinesInGroup9;  // temporary lines that exist before the first step
    // Counters checked right after the step of the given index (0 the first step).
    std::vector<std::pair<size_t, ExpectedCounter>> during;
};

// Record types.
inline constexpr int kAnswer = 1, kAbandon = 2, kNight = 3, kOut = 4, kSystemBusy = 7, kGroupBusy = 8,
                     kAgentGroupBusy = 10, kAgentBusyOnly = 13, kOverflow = 15, kIdle = 33, kClid = 40;

inline ScenarioStep SignIn(int at, int agent, int group) {
    return {at, 1, {std::to_string(agent), std::to_string(group), "3", std::to_string(2000 + agent)}};
}
inline ScenarioStep SignOut(int at, int agent, int group) {
    return {at, 2, {std::to_string(agent), std::to_string(group)}};
}
inline ScenarioStep WrapUpEnd(int at, int agent) { return {at, 16, {std::to_string(agent), "0"}}; }
inline ScenarioStep Queued(int at, int call, int line, int group) {
    return {at, 3, {std::to_string(call), std::to_string(line), "0", std::to_string(group), "0", "0161496" + std::to_string(call)}};
}
inline ScenarioStep Presented(int at, int call, int line, int group) {
    return {at, 4, {std::to_string(call), "0", "X", "1", std::to_string(line), std::to_string(group), "0", "0161496"}};
}
// Presented to an agent of the group with the line named, but not as a line call (flag 0).
inline ScenarioStep PresentedOffLine(int at, int call, int line, int group) {
    return {at, 4, {std::to_string(call), "0", "X", "0", std::to_string(line), std::to_string(group), "0", "0161496"}};
}
// An internal call: presented with no line and no group.
inline ScenarioStep Internal(int at, int call) {
    return {at, 4, {std::to_string(call), "0", "X", "0", "0", "0", "0", "2011"}};
}
inline ScenarioStep Answered(int at, int call, int agent) {
    return {at, 5, {std::to_string(call), std::to_string(agent), std::to_string(2000 + agent), "0"}};
}
inline ScenarioStep Released(int at, int call, int agent) {
    return {at, 6, {std::to_string(call), std::to_string(agent), "0"}};
}
inline ScenarioStep Abandoned(int at, int call) { return {at, 7, {std::to_string(call)}}; }
inline ScenarioStep Overflowed(int at, int call, int group, int offered) {
    return {at, 8, {std::to_string(call), std::to_string(group), std::to_string(offered)}};
}
inline ScenarioStep Outgoing(int at, int call, int agent, int line, int group) {
    return {at, 9, {std::to_string(call), std::to_string(agent), "0", "1", std::to_string(line), std::to_string(group)}};
}
inline ScenarioStep TransferStarted(int at, int call, int agent, int targetSet) {
    return {at, 10, {std::to_string(call), std::to_string(agent), std::to_string(targetSet)}};
}
inline ScenarioStep Held(int at, int call, int line) {
    return {at, 13, {std::to_string(call), std::to_string(line), "0", "0", "0"}};
}
inline ScenarioStep Requeued(int at, int call) { return {at, 17, {std::to_string(call), "0", "0"}}; }
inline ScenarioStep Moved(int at, int call, int from, int to) {
    return {at, 18, {std::to_string(call), std::to_string(from), std::to_string(to)}};
}

// The agent's side and the line's side of an answered (or overflowed) call.
inline ExpectedRecord AgentSide(int type, int cls, int group, int agent, int wait, int talk) {
    return {type, cls, group, 0, 0, 1, agent, wait, talk};
}
inline ExpectedRecord LineSide(int type, int cls, int group, int line, int wait, int talk) {
    return {type, cls, group, 1, line, 0, 0, wait, talk};
}
// An agent's free time before a call, on its side in the group it is signed in to.
inline ExpectedRecord Idle(int agent, int group, int wait) { return {kIdle, 0, group, 0, 0, 1, agent, wait, 0}; }
inline ExpectedRecord LineOnly(int type, int cls, int group, int line, int wait) {
    return {type, cls, group, 1, line, 0, 0, wait, 0};
}
inline ExpectedRecord Clid(int group) { return {kClid, 0, group, 0, 0, 0, 0, 0, 0}; }

// The same counter for a group and for record 0.
inline void Both(std::vector<ExpectedCounter>& out, int group, const std::string& field, int value) {
    out.push_back({group, field, value});
    out.push_back({0, field, value});
}

// An ordinary call on line 101 in group 1: queued at 10, presented at 12, answered by agent 11
// after `wait` seconds, released 60 seconds later, wrap-up ended 5 seconds after that.
inline CallScenario AnsweredAfter(int wait, int cls) {
    CallScenario s;
    s.name = "answered after " + std::to_string(wait) + " s is class " + std::to_string(cls);
    int answer = 10 + wait;
    s.steps = {SignIn(0, 11, 1), Queued(10, 5, 101, 1), Presented(12, 5, 101, 1), Answered(answer, 5, 11),
               Released(answer + 60, 5, 11), WrapUpEnd(answer + 65, 11)};
    s.records = {Idle(11, 1, answer), AgentSide(kAnswer, cls, 1, 11, wait, 60), LineSide(kAnswer, cls, 1, 101, wait, 60)};
    for (const char* f : {"inCallHour", "inCallDay", "inCallQuarter", "answeredHour", "answeredDay", "answeredQuarter"})
        Both(s.counters, 1, f, 1);
    int late = cls == 2 ? 1 : 0;
    for (const char* f : {"lateHour", "lateDay", "lateQuarter"}) Both(s.counters, 1, f, late);
    s.counters.push_back({1, "lateQuarterAlt", late});
    s.counters.push_back({0, "lateQuarterAlt", 0});
    Both(s.counters, 1, "abandonedDay", 0);
    Both(s.counters, 1, "agentsAvailable", 1);
    s.agents = {{11, 0}};
    s.lines = {{101, true, 0}};
    return s;
}

// The end of a call on line 101 in group 1 that agents 11 and 12 shared: offered and answered
// once, both agents free again.
inline void TransferredCallEnded(CallScenario& s) {
    for (const char* f : {"inCallDay", "answeredDay"}) Both(s.counters, 1, f, 1);
    Both(s.counters, 1, "agentsAvailable", 2);
    s.agents = {{11, 0}, {12, 0}};
    s.lines = {{101, true, 0}};
}

// Agent 14 (group 4) makes a call on line 901, group 9's only line, at 10 that ends at 70.
inline std::vector<ExpectedRecord> OutgoingCallOn901() {
    return {Idle(14, 4, 10),
            {kGroupBusy, 1, 9, 0, 0, 0, 0, 0, 60},  // group 9's lines were all busy
            {kOut, 0, 4, 0, 0, 1, 14, 0, 60},
            {kSystemBusy, 0, 0, 0, 0, 0, 0, 0, 60},
            {kGroupBusy, 0, 4, 0, 0, 0, 0, 0, 60},
            {kAgentGroupBusy, 0, 4, 0, 0, 1, 0, 0, 60},
            {kOut, 0, 9, 1, 901, 0, 0, 0, 60}};
}

inline CallScenario Named(const std::string& name) {
    CallScenario s;
    s.name = name;
    return s;
}

inline std::vector<CallScenario> CallScenarios() {
    std::vector<CallScenario> all;
    // The thresholds are exclusive: a wait equal to a threshold stays below it.
    all.push_back(AnsweredAfter(20, 0));
    all.push_back(AnsweredAfter(21, 1));
    all.push_back(AnsweredAfter(40, 1));
    all.push_back(AnsweredAfter(41, 2));

    {
        CallScenario s = Named("abandoned in a staffed group");
        s.steps = {SignIn(0, 11, 1), Queued(10, 6, 101, 1), Abandoned(25, 6)};
        s.records = {LineOnly(kAbandon, 2, 1, 101, 15), Clid(1)};
        for (const char* f : {"inCallDay", "abandonedHour", "abandonedDay", "abandonedQuarter"}) Both(s.counters, 1, f, 1);
        Both(s.counters, 1, "answeredDay", 0);
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        // Counted as abandoned because the group was staffed when the call was queued, but a
        // night call because nobody is there now.
        CallScenario s = Named("abandoned after the group lost its agents");
        s.steps = {SignIn(0, 11, 1), Queued(10, 6, 101, 1), SignOut(15, 11, 1), Abandoned(30, 6)};
        s.records = {LineOnly(kNight, 3, 1, 101, 20), Clid(1)};
        for (const char* f : {"inCallDay", "abandonedDay", "abandonedQuarter"}) Both(s.counters, 1, f, 1);
        Both(s.counters, 1, "staffed", 0);
        s.agents = {{11, 6}};
        all.push_back(s);
    }
    {
        CallScenario s = Named("abandoned in a group that never had an agent");
        // Line 201 is group 2's only line: freeing it ends an all-lines-busy period.
        s.steps = {Queued(10, 6, 201, 2), Abandoned(40, 6)};
        s.records = {{kGroupBusy, 1, 2, 0, 0, 0, 0, 0, 30}, LineOnly(kNight, 3, 2, 201, 30), Clid(2)};
        Both(s.counters, 2, "inCallDay", 1);
        Both(s.counters, 2, "abandonedDay", 0);
        all.push_back(s);
    }
    {
        CallScenario s = Named("released without connecting is an abandon");
        s.steps = {SignIn(0, 11, 1), Queued(10, 6, 101, 1), Presented(12, 6, 101, 1), Released(25, 6, 0)};
        s.records = {LineOnly(kAbandon, 2, 1, 101, 15), Clid(1)};
        for (const char* f : {"inCallDay", "abandonedHour", "abandonedDay", "abandonedQuarter"}) Both(s.counters, 1, f, 1);
        s.agents = {{11, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        // Never staffed, never connected: a night call, and the queue count goes with the call.
        CallScenario s = Named("released unanswered in an unstaffed group");
        s.steps = {Queued(10, 6, 201, 2), Released(40, 6, 0)};
        s.records = {{kGroupBusy, 1, 2, 0, 0, 0, 0, 0, 30}, LineOnly(kNight, 3, 2, 201, 30)};
        Both(s.counters, 2, "inCallDay", 1);
        Both(s.counters, 2, "abandonedDay", 0);
        s.lines = {{201, true, 0}};
        all.push_back(s);
    }
    {
        // Line 901 is group 9's only line: the outgoing call kept all of group 9's lines busy,
        // and the line's side of the call is on line 901's own row.
        CallScenario s = Named("outgoing call of a group-4 agent on a group-9 line");
        s.steps = {SignIn(0, 14, 4), Outgoing(10, 20, 14, 901, 9), Released(70, 20, 14)};
        s.during = {{1, {9, "linesInUse", 1}}, {1, {9, "callsOutgoing", 1}}, {1, {0, "callsOutgoing", 1}}};
        s.records = OutgoingCallOn901();
        Both(s.counters, 4, "outCallHour", 1);
        Both(s.counters, 4, "outCallDay", 1);
        s.counters.push_back({9, "outCallDay", 0});
        Both(s.counters, 4, "agentsAvailable", 1);
        s.agents = {{14, 0}};
        s.lines = {{901, true, 0}};
        all.push_back(s);
    }
    {
        // A temporary line that carried an outgoing call is released like a configured one,
        // so neither the line nor the outgoing count outlives the call.
        CallScenario s = Named("outgoing call on a temporary line");
        s.temporaryLinesInGroup9 = {777};
        s.steps = {SignIn(0, 14, 4), Outgoing(10, 21, 14, 777, 9), Released(70, 21, 14)};
        s.records = {Idle(14, 4, 10),
                     {kOut, 0, 4, 0, 0, 1, 14, 0, 60},
                     {kSystemBusy, 0, 0, 0, 0, 0, 0, 0, 60},
                     {kGroupBusy, 0, 4, 0, 0, 0, 0, 0, 60},
                     {kAgentGroupBusy, 0, 4, 0, 0, 1, 0, 0, 60},
                     {kOut, 0, 9, 1, 1000, 0, 0, 0, 60}};
        Both(s.counters, 4, "outCallDay", 1);
        s.counters.push_back({9, "linesTotal", 1});
        s.agents = {{14, 0}};
        s.lines = {{777, false, 0}};
        all.push_back(s);
    }
    {
        // Agent 12 is only in group 2, to which the call overflowed: answered there, and offered
        // once more in group 1.
        CallScenario s = Named("answered in the group it overflowed to");
        s.steps = {SignIn(0, 11, 1),      SignIn(0, 12, 2),       Queued(10, 7, 101, 1), Overflowed(20, 7, 1, 2),
                   Answered(30, 7, 12),   Released(90, 7, 12),    WrapUpEnd(95, 12)};
        s.records = {Idle(12, 2, 30), AgentSide(kOverflow, 0, 2, 12, 20, 60), LineSide(kOverflow, 0, 2, 101, 20, 60)};
        s.counters = {{1, "inCallDay", 2}, {1, "inCallHour", 2}, {1, "answeredDay", 0}, {2, "answeredDay", 1},
                      {2, "answeredHour", 1}, {2, "inCallDay", 0}, {0, "inCallDay", 1}, {0, "answeredDay", 1}};
        s.agents = {{11, 0}, {12, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        CallScenario s = Named("moved out of an unstaffed group");
        s.steps = {SignIn(0, 12, 2), Queued(10, 8, 101, 1), Moved(20, 8, 1, 2), Answered(30, 8, 12),
                   Released(90, 8, 12), WrapUpEnd(95, 12)};
        s.records = {LineOnly(kNight, 3, 1, 101, 10), Idle(12, 2, 30), AgentSide(kAnswer, 0, 2, 12, 20, 60),
                     LineSide(kAnswer, 0, 2, 101, 20, 60)};
        s.counters = {{1, "inCallDay", 1}, {1, "answeredDay", 0}, {2, "inCallDay", 0}, {2, "answeredDay", 1},
                      {0, "inCallDay", 1}, {0, "answeredDay", 1}, {2, "linesTotal", 1}, {1, "linesTotal", 2}};
        s.agents = {{12, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        // Agent 11 answers, starts a transfer to agent 12's set and hangs up; agent 12 takes the
        // call. The first leg is accounted when agent 11 leaves, the second at the end, after
        // which agent 12 wraps up like any agent at the end of a call.
        CallScenario s = Named("transfer started then completed");
        s.steps = {SignIn(0, 11, 1),         SignIn(0, 12, 1),        Queued(10, 5, 101, 1),
                   Answered(20, 5, 11),      TransferStarted(50, 5, 11, 2012), Released(55, 5, 11),
                   WrapUpEnd(56, 11),        Presented(58, 5, 101, 1), Answered(60, 5, 12),
                   Released(120, 5, 12),     WrapUpEnd(125, 12)};
        s.during = {{9, {1, "agentsWrapUp", 1}}};
        s.records = {Idle(11, 1, 20), AgentSide(kAnswer, 0, 1, 11, 10, 35), Idle(12, 1, 60),
                     AgentSide(kAnswer, 0, 1, 12, 0, 65), LineSide(kAnswer, 0, 1, 101, 10, 100)};
        TransferredCallEnded(s);
        all.push_back(s);
    }
    {
        CallScenario s = Named("held, requeued and answered");
        s.steps = {SignIn(0, 11, 1), Queued(10, 9, 101, 1), Held(20, 9, 101), Requeued(40, 9), Answered(50, 9, 11),
                   Released(110, 9, 11), WrapUpEnd(115, 11)};
        s.records = {Idle(11, 1, 50), AgentSide(kAnswer, 1, 1, 11, 40, 60), LineSide(kAnswer, 1, 1, 101, 40, 60)};
        for (const char* f : {"inCallDay", "answeredDay"}) Both(s.counters, 1, f, 1);
        Both(s.counters, 1, "lateDay", 0);
        s.agents = {{11, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        // Taken out of the queue (say by a recorded announcement) and cleared there.
        CallScenario s = Named("held and released without an agent");
        s.steps = {SignIn(0, 11, 1), Queued(10, 9, 101, 1), Held(20, 9, 101), Released(50, 9, 0)};
        s.records = {{kAnswer, 0, 1, 1, 101, 0, 1000, 10, 30}};
        Both(s.counters, 1, "inCallDay", 1);
        Both(s.counters, 1, "answeredDay", 0);
        s.agents = {{11, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        CallScenario s = Named("temporary line created and deleted");
        s.steps = {SignIn(0, 11, 1), Queued(10, 10, 555, 1), Answered(20, 10, 11), Released(80, 10, 11),
                   WrapUpEnd(85, 11)};
        s.records = {Idle(11, 1, 20), AgentSide(kAnswer, 0, 1, 11, 10, 60), LineSide(kAnswer, 0, 1, 1000, 10, 60)};
        for (const char* f : {"inCallDay", "answeredDay"}) Both(s.counters, 1, f, 1);
        s.counters.push_back({1, "linesTotal", 2});
        s.counters.push_back({0, "linesTotal", 4});
        s.agents = {{11, 0}};
        s.lines = {{555, false, 0}};
        all.push_back(s);
    }
    {
        // The CC renumbers an answered call as it puts it back into a queue, on the same line.
        // The first part is accounted on the line; the old number's release frees agent 11.
        CallScenario s = Named("renumbered on the same line into another group");
        s.steps = {SignIn(0, 11, 1),      SignIn(0, 12, 2),     Queued(10, 5, 101, 1), Answered(15, 5, 11),
                   Queued(45, 6, 101, 2), Released(46, 5, 11),  Answered(50, 6, 12),   Released(110, 6, 12),
                   WrapUpEnd(115, 12)};
        s.records = {Idle(11, 1, 15),
                     LineSide(kAnswer, 0, 1, 101, 5, 30),
                     {kGroupBusy, 0, 1, 0, 0, 0, 0, 0, 31},
                     {kAgentGroupBusy, 0, 1, 0, 0, 1, 0, 0, 31},
                     {kAgentBusyOnly, 0, 1, 0, 0, 1, 11, 0, 31},
                     Idle(12, 2, 50),
                     AgentSide(kAnswer, 0, 2, 12, 5, 60),
                     LineSide(kAnswer, 0, 2, 101, 5, 60)};
        s.counters = {{1, "inCallDay", 1}, {1, "answeredDay", 1}, {2, "inCallDay", 0}, {2, "answeredDay", 1},
                      {0, "inCallDay", 1}, {0, "answeredDay", 2}, {2, "linesTotal", 1}};
        s.agents = {{11, 0}, {12, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        // Taken off the queue for an announcement and answered from there: the queue count went
        // with the hold, so the answer leaves call 3's count alone.
        CallScenario s = Named("held and answered beside a waiting call");
        s.steps = {SignIn(0, 11, 1), Queued(10, 9, 101, 1), Queued(12, 3, 102, 1), Held(20, 9, 101),
                   Answered(30, 9, 11), Released(90, 9, 11), WrapUpEnd(95, 11), Abandoned(100, 3)};
        s.during = {{4, {1, "callsQueued", 1}}, {4, {0, "callsQueued", 1}}, {3, {1, "callsQueued", 1}}};
        // Both lines of group 1 were busy from 12 to 90.
        s.records = {Idle(11, 1, 30), {kGroupBusy, 1, 1, 0, 0, 0, 0, 0, 78}, AgentSide(kAnswer, 0, 1, 11, 20, 60),
                     LineSide(kAnswer, 0, 1, 101, 20, 60), LineOnly(kAbandon, 2, 1, 102, 88), Clid(1)};
        for (const char* f : {"inCallDay", "inCallHour"}) Both(s.counters, 1, f, 2);
        for (const char* f : {"answeredDay", "abandonedDay"}) Both(s.counters, 1, f, 1);
        s.agents = {{11, 0}};
        all.push_back(s);
    }
    {
        // Late against group 1's thresholds, answered in group 2: late for group 1 and the
        // system, late in the quarter's alternative count of group 2.
        CallScenario s = Named("overflowed and answered late in the second group");
        s.steps = {SignIn(0, 11, 1),    SignIn(0, 12, 2),     Queued(10, 7, 101, 1), Overflowed(20, 7, 1, 2),
                   Answered(60, 7, 12), Released(120, 7, 12), WrapUpEnd(125, 12)};
        s.records = {Idle(12, 2, 60), AgentSide(kOverflow, 2, 2, 12, 50, 60), LineSide(kOverflow, 2, 2, 101, 50, 60)};
        s.counters = {{1, "lateDay", 1},       {0, "lateDay", 1},       {1, "lateQuarter", 1}, {2, "lateDay", 0},
                      {2, "lateQuarterAlt", 1}, {1, "lateQuarterAlt", 0}, {0, "lateQuarterAlt", 0},
                      {2, "answeredDay", 1},    {1, "inCallDay", 2}};
        all.push_back(s);
    }
    {
        // Agent 14's outgoing call on line 101 is put into group 1's queue under a new number:
        // its outgoing part is accounted on the line, and from then on it is an incoming call.
        CallScenario s = Named("outgoing call queued under a new number");
        s.steps = {SignIn(0, 11, 1),      SignIn(0, 14, 4),      Outgoing(10, 20, 14, 101, 1),
                   Queued(40, 21, 101, 1), Released(41, 20, 14), Answered(50, 21, 11),
                   Released(110, 21, 11), WrapUpEnd(115, 11)};
        s.during = {{3, {1, "callsOutgoing", 0}}, {3, {0, "callsOutgoing", 0}}, {3, {1, "callsIncoming", 1}},
                    {3, {0, "callsIncoming", 1}}, {3, {1, "linesInUse", 1}},    {3, {0, "linesInUse", 1}}};
        s.records = {Idle(14, 4, 10),
                     {kOut, 0, 1, 1, 101, 0, 0, 0, 30},
                     {kGroupBusy, 0, 4, 0, 0, 0, 0, 0, 31},
                     {kAgentGroupBusy, 0, 4, 0, 0, 1, 0, 0, 31},
                     {kAgentBusyOnly, 0, 4, 0, 0, 1, 14, 0, 31},
                     Idle(11, 1, 50),
                     AgentSide(kAnswer, 0, 1, 11, 10, 60),
                     LineSide(kAnswer, 0, 1, 1000, 10, 60)};
        s.counters = {{4, "outCallDay", 1}, {0, "outCallDay", 1}, {1, "answeredDay", 1}, {1, "inCallDay", 0}};
        s.agents = {{11, 0}, {14, 0}};
        s.lines = {{101, true, 0}};
        all.push_back(s);
    }
    {
        // While in group 2 the call's line counts there and stays in use in group 1, its own.
        CallScenario s = Named("moved to a staffed group and abandoned there");
        s.steps = {SignIn(0, 11, 1), SignIn(0, 12, 2), Queued(10, 8, 101, 1), Moved(20, 8, 1, 2), Abandoned(50, 8)};
        s.during = {{3, {2, "linesTotal", 2}}, {3, {2, "linesInUse", 1}}, {3, {1, "linesInUse", 1}},
                    {3, {0, "linesInUse", 1}}, {3, {2, "callsQueued", 1}}, {3, {1, "callsQueued", 0}}};
        s.records = {LineOnly(kAbandon, 2, 2, 101, 40), Clid(2)};
        s.counters = {{1, "inCallDay", 1}, {1, "abandonedDay", 0}, {2, "abandonedDay", 1}, {0, "abandonedDay", 1},
                      {2, "linesTotal", 1}};
        all.push_back(s);
    }
    {
        // The CC queues the moved call again under its number but on another line: the old line
        // is freed wherever it was counted, and the call starts afresh.
        CallScenario s = Named("moved call queued again on another line");
        s.steps = {SignIn(0, 11, 1), SignIn(0, 12, 2), Queued(10, 8, 101, 1), Moved(20, 8, 1, 2),
                   Queued(30, 8, 102, 1), Abandoned(50, 8)};
        s.during = {{4, {1, "linesInUse", 1}}, {4, {2, "linesInUse", 0}}, {4, {2, "linesTotal", 1}},
                    {4, {0, "linesInUse", 1}}, {4, {0, "callsQueued", 1}}, {4, {2, "callsQueued", 0}}};
        s.records = {LineOnly(kAbandon, 2, 1, 102, 20), Clid(1)};
        s.counters = {{1, "inCallDay", 2}, {0, "inCallDay", 2}, {1, "abandonedDay", 1}, {2, "abandonedDay", 0}};
        s.lines = {{101, true, 0}, {102, true, 0}};
        all.push_back(s);
    }
    {
        // A consult transfer: agent 12 answers while agent 11 is still on the call. The call
        // lives on with agent 12 after agent 11 hangs up, is accounted once at its end, and
        // agent 12 wraps up.
        CallScenario s = Named("consult transfer answered before the transferring agent hangs up");
        s.steps = {SignIn(0, 11, 1),    SignIn(0, 12, 1),    Queued(10, 5, 101, 1),
                   Answered(20, 5, 11), TransferStarted(50, 5, 11, 2012), Answered(55, 5, 12),
                   Released(60, 5, 11), WrapUpEnd(62, 11),   Released(120, 5, 12),
                   WrapUpEnd(125, 12)};
        s.during = {{6, {1, "callsIncoming", 1}}, {6, {0, "callsIncoming", 1}}, {6, {1, "linesInUse", 1}},
                    {6, {1, "agentsWrapUp", 1}},  {8, {1, "agentsWrapUp", 1}}};
        s.records = {Idle(11, 1, 20), Idle(12, 1, 55), AgentSide(kAnswer, 0, 1, 11, 10, 40),
                     AgentSide(kAnswer, 0, 1, 12, 0, 60), LineSide(kAnswer, 0, 1, 101, 10, 100)};
        TransferredCallEnded(s);
        all.push_back(s);
    }
    {
        // The target of a consult hangs up while agent 11 still holds the caller: the call goes
        // back to agent 11 untransferred and is accounted with agent 11 at its end.
        CallScenario s = Named("consult transfer ended by its target");
        s.steps = {SignIn(0, 11, 1),    SignIn(0, 12, 1),     Queued(10, 5, 101, 1),
                   Answered(20, 5, 11), TransferStarted(50, 5, 11, 2012), Answered(55, 5, 12),
                   Released(60, 5, 12), Released(120, 5, 11), WrapUpEnd(125, 11)};
        s.during = {{6, {1, "callsIncoming", 1}}, {6, {0, "callsIncoming", 1}}, {6, {1, "agentsAvailable", 1}},
                    {7, {1, "agentsWrapUp", 1}}};
        s.records = {Idle(11, 1, 20),
                     Idle(12, 1, 55),
                     {kSystemBusy, 0, 0, 0, 0, 0, 0, 0, 5},
                     {kGroupBusy, 0, 1, 0, 0, 0, 0, 0, 5},
                     {kAgentGroupBusy, 0, 1, 0, 0, 1, 0, 0, 5},
                     AgentSide(kAnswer, 0, 1, 11, 10, 100),
                     LineSide(kAnswer, 0, 1, 101, 10, 100)};
        TransferredCallEnded(s);
        all.push_back(s);
    }
    {
        // The far end answers agent 14's outgoing call: it stays an outgoing call on line 901,
        // whose release frees the line.
        CallScenario s = Named("outgoing call answered by the far end");
        s.steps = {SignIn(0, 14, 4), Outgoing(10, 20, 14, 901, 9), Answered(15, 20, 14), Released(70, 20, 14)};
        s.during = {{2, {9, "callsOutgoing", 1}}, {2, {0, "callsOutgoing", 1}}};
        s.records = OutgoingCallOn901();
        Both(s.counters, 4, "outCallDay", 1);
        s.agents = {{14, 0}};
        s.lines = {{901, true, 0}};
        all.push_back(s);
    }
    {
        // Call 9 is presented to agent 11 without being queued (no line call): it never waited
        // in group 1's queue, so its answer leaves call 3 counted there, and it takes no line.
        CallScenario s = Named("presented without being queued and answered");
        s.steps = {SignIn(0, 11, 1),    Queued(10, 3, 102, 1), PresentedOffLine(12, 9, 101, 1), Answered(15, 9, 11),
                   Released(75, 9, 11), WrapUpEnd(80, 11),     Abandoned(90, 3)};
        s.during = {{3, {1, "callsQueued", 1}}, {3, {0, "callsQueued", 1}}, {3, {1, "linesInUse", 1}},
                    {4, {1, "callsIncoming", 1}}, {4, {0, "callsIncoming", 1}}, {4, {1, "callsQueued", 1}}};
        s.records = {Idle(11, 1, 15), LineOnly(kAbandon, 2, 1, 102, 80), Clid(1)};
        s.agents = {{11, 0}};
        s.lines = {{101, true, 0}, {102, true, 0}};
        all.push_back(s);
    }
    {
        // The caller of call 9, presented without being queued, hangs up: abandoned in group 1,
        // but nothing it never put into the counters comes out of them.
        CallScenario s = Named("presented without being queued and released unanswered");
        s.steps = {SignIn(0, 11, 1), Queued(10, 3, 102, 1), PresentedOffLine(12, 9, 101, 1), Released(20, 9, 0),
                   Abandoned(30, 3)};
        s.during = {{3, {1, "callsQueued", 1}},  {3, {0, "callsQueued", 1}}, {3, {1, "callsIncoming", 1}},
                    {3, {0, "callsIncoming", 1}}, {3, {1, "linesInUse", 1}},  {3, {0, "linesInUse", 1}}};
        s.records = {LineOnly(kAbandon, 2, 1, 101, 8), Clid(1), LineOnly(kAbandon, 2, 1, 102, 20), Clid(1)};
        Both(s.counters, 1, "abandonedDay", 2);
        s.lines = {{101, true, 0}, {102, true, 0}};
        all.push_back(s);
    }
    {
        // An internal call (no line, no group) that is given up belongs to no group: no record,
        // no caller, no abandoned count in record 0.
        CallScenario s = Named("internal call abandoned");
        s.steps = {SignIn(0, 11, 1), Internal(10, 9), Abandoned(20, 9)};
        s.records = {};
        Both(s.counters, 1, "abandonedDay", 0);
        s.counters.push_back({0, "abandonedQuarter", 0});
        all.push_back(s);
    }
    return all;
}

}  // namespace mox::test
