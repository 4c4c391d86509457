/*
 * Sorts one call record by its type and books it as small increments on line, agent, group, route
 * and report rows. AccountCallRecord first refuses negative times, then moves the report clock to
 * the record's stamp and passes the record to the helper for its type. Most helpers fill fresh
 * figure structs with this record's share alone and give them to the Update functions, while
 * registration records change the registries instead. An Outcome gathers failures along the way
 * without stopping the remaining writes. At the end the sign-out mark is kept or cleared, and for
 * some types the report row is written again.
 */
#include "accounting/account_call_record.h"

#include "platform/saturate.h"
#include "reports/scheduler.h"

namespace mox {
namespace {

// Returns the index of the first threshold not below d, so the thresholds must ascend. With 10,
// 20, 30 at the front, d = 20 gives 1 and d = 21 gives 2. A value above them all gives
// kThresholdCount, so a bin array needs one element more than there are thresholds.
int Bin(const int32_t* thresholds, int32_t d) {
    for (int i = 0; i < kThresholdCount; ++i)
        if (d <= thresholds[i]) return i;
    return kThresholdCount;
}

// What a call's agent-side figures add to the agent's detail row.
DetailAgentFigures DetailOf(const AgentFigures& a) {
    // Only these figures reach the detail row; sign-in time, help calls and the answer bins are
    // not carried over.
    DetailAgentFigures d;
    d.number = a.number;
    d.busyTime = a.totalBusyTime;
    d.inCall = a.inCall;
    d.inCallTime = a.totalInNormalTime;
    d.outCall = a.noOutcall;
    d.outCallTime = a.totalOutNormalTime;
    d.wrapupTime = a.totalWrapupTime;
    d.noOverflow = a.noOverflow;
    return d;
}

// The two flags are separate because failed also suppresses the closing report-row write, while
// writeFailed does not. Either one makes the record's result Failed.
struct Outcome {
    bool failed = false;       // the record cannot be accounted (missing numbers)
    bool writeFailed = false;  // a writer refused a write; the others went on
    // The flag is sticky: a later success does not clear an earlier failure. The update is the
    // argument, so it has already run by the time its result is noted.
    void Note(Status writeResult) { writeFailed = writeFailed || !IsOk(writeResult); }
};

// ANSWERCALL and OVERFLOWCALL: the answered call on its line and its agent.
void AccountAnswer(Accounting& acc, const CallRecord& r, const ReportFigures& figures, bool overflow, Outcome& out) {
    AgentFigures agent;
    agent.number = r.agentId;
    LineFigures line;
    line.number = r.lineId;
    // A record on kWrapUpLine brings wrap-up time only. It counts no call and touches no line row,
    // and it goes through the signed-out update because such a record can follow the agent's
    // sign-out, as ContinuesSignOut allows.
    if (!overflow && r.lineId == kWrapUpLine) {
        agent.totalWrapupTime += r.wrapUpTime;
        out.Note(UpdateSignedOutAgentRow(acc, r.group, r.agentSubgroup, agent));
    } else {
        // A call without an agent is counted here in addition to the normal answered-call figures
        // below, not instead of them.
        if (r.agentId == kNoAgent) line.noAnsOther += 1;
        line.inCall += 1;
        line.noCallAnswer += 1;
        line.totalHoldNormalTime += r.waitTime;
        line.totalInNormalTime += r.talkTime;
        // Each time fits in 32 bits but their sum may not: 2,000,000,000 + 1,000,000,000 is past
        // the int32_t maximum of 2,147,483,647, and plain signed addition would be undefined
        // there.
        line.totalLineBusyTime = SaturatingAdd(r.waitTime, r.talkTime);
        agent.inCall += 1;
        agent.noCallAnswer += 1;
        agent.totalInNormalTime += r.talkTime;
        agent.totalWrapupTime += r.wrapUpTime;
        // For answered calls cls is a set of bits, tested one by one, so a call with both
        // kClassAfterAlarm and kClassHelpCall counts under both. Other record types use cls as a
        // plain code.
        if (r.cls & kClassAfterAlarm) {
            line.noCallAD += 1;
            agent.noCallAD += 1;
        }
        if (r.cls & kClassHelpCall) {
            line.noHelpcall += 1;
            agent.noHelpcall += 1;
            agent.totalHelpTime += r.talkTime;
        }
        if (r.cls & kClassAfterService) {
            line.noCallABT += 1;
            agent.noCallABT += 1;
        }
        // The bin depends on the wait before the answer, not on the talk time, and line and agent
        // use the same one.
        const int bin = AnswerBin(figures, r.waitTime);
        line.ansCallBin[bin] += 1;
        agent.ansCallBin[bin] += 1;
        if (overflow) {
            line.noOverflow += 1;
            agent.noOverflow += 1;
        }
        out.Note(UpdateAgentRow(acc, r.group, r.agentSubgroup, agent));
        out.Note(UpdateLineRow(acc, r.group, r.lineSubgroup, line));
    }
    // Also reached from the wrap-up branch, where the wrap-up time is the only amount in the
    // detail increment. Subgroup 0 means no detail row is written.
    if (r.agentSubgroup != 0) out.Note(UpdateDetailAgentRow(acc, DetailOf(agent)));
}

void AccountLost(Accounting& acc, const CallRecord& r, const ReportFigures& figures, Outcome& out) {
    // Without a line there is nothing to book, and this is not a failure: the dispatcher still
    // refreshes the report row.
    if (r.lineId == 0) return;
    LineFigures line;
    line.number = r.lineId;
    line.inCall += 1;
    line.totalLineBusyTime += r.waitTime;
    // Both kinds count as an incoming call and as line busy time, but a night call stays out of
    // the abandon figures. An abandoned call of 25 s adds 25 to the busy time and to the abandon
    // time and 1 to one abandon bin; a night call of 25 s adds only the busy time and 1 to
    // noNtcall.
    if (r.callType == NIGHTCALL) {
        line.noNtcall += 1;
    } else {
        line.abandonCall += 1;
        line.totalAbandonTime += r.waitTime;
        line.abnCallBin[AbandonBin(figures, r.waitTime)] += 1;
    }
    out.Note(UpdateLineRow(acc, r.group, r.lineSubgroup, line));
}

void AccountOutCall(Accounting& acc, const CallRecord& r, Outcome& out) {
    LineFigures line;
    line.number = r.lineId;
    line.noOutcall += 1;
    line.totalLineBusyTime += r.talkTime;
    line.totalOutNormalTime += r.talkTime;
    AgentFigures agent;
    agent.number = r.agentId;
    agent.noOutcall += 1;
    agent.totalOutNormalTime += r.talkTime;
    agent.totalWrapupTime += r.wrapUpTime;
    if (r.lineId != 0) {
        out.Note(UpdateLineRow(acc, r.group, r.lineSubgroup, line));
        return;
    }
    out.Note(UpdateAgentRow(acc, r.group, r.agentSubgroup, agent));
    if (r.agentSubgroup != 0) out.Note(UpdateDetailAgentRow(acc, DetailOf(agent)));
}

// INFORMATION_CHANGE: the most specific number given decides what is registered or removed.
void AccountInformationChange(Accounting& acc, const CallRecord& r, Outcome& out) {
    // Only 1 adds; every other value removes.
    const bool add = r.cls == 1;
    // The tests must run from the most specific number to the least. An agent's record also
    // carries its group, so testing the group first would add or remove the whole group.
    if (r.agentId != 0) {
        add ? SignInAgent(acc, r.group, r.agentSubgroup, r.agentId) : SignOutAgent(acc, r.group, r.agentSubgroup, r.agentId);
    } else if (r.lineId != 0) {
        add ? AddLine(acc, r.group, r.lineSubgroup, r.lineId) : RemoveLine(acc, r.group, r.lineSubgroup, r.lineId);
    } else if (r.agentSubgroup != 0) {
        add ? AddAgentSubgroup(acc, r.group, r.agentSubgroup) : RemoveAgentSubgroup(acc, r.group, r.agentSubgroup);
    } else if (r.lineSubgroup != 0) {
        add ? AddLineSubgroup(acc, r.group, r.lineSubgroup) : RemoveLineSubgroup(acc, r.group, r.lineSubgroup);
    } else if (r.group != 0) {
        add ? AddGroup(acc, r.group) : RemoveGroup(acc, r.group);
    } else {
        out.failed = true;
    }
}

// The busy periods: all agents or all lines of the system, a group or a subgroup busy.
void AccountBusyTime(Accounting& acc, const CallRecord& r, const ReportFigures& figures, Outcome& out) {
    switch (r.callType) {
        case SYSTEM_BUSY_TIME: {
            // The addition is made on a copy, so neither acc.figures nor the caller's figures are
            // changed here. In this case and the next, cls 0 means agents and anything else lines.
            ReportFigures system = figures;
            if (r.cls == 0) {
                system.allAgentBusyCount += 1;
                system.totalTimeAllAgentBusy += r.talkTime;
            } else {
                system.allLineBusyCount += 1;
                system.totalTimeAllLineBusy += r.talkTime;
            }
            out.Note(UpdateReportRow(acc, system));
            break;
        }
        case GROUP_BUSY_TIME: {
            // A missing group is skipped without marking the record as failed.
            if (r.group == 0) break;
            GroupFigures g;
            g.number = r.group;
            if (r.cls == 0) {
                g.numAllAgentBusy += 1;
                g.totalTimeAllAgentBusy += r.talkTime;
            } else {
                g.numAllLineBusy += 1;
                g.totalTimeAllLineBusy += r.talkTime;
            }
            out.Note(UpdateGroupRow(acc, g));
            break;
        }
        case LINE_GROUP_BUSY_TIME: {
            SubgroupFigures s;
            s.number = r.lineSubgroup;
            s.busyCount = 1;
            s.busyTime = r.talkTime;
            out.Note(UpdateLineSubgroupRow(acc, r.group, s));
            break;
        }
        case AGENT_GROUP_BUSY_TIME: {
            if (r.agentSubgroup == 0) break;
            SubgroupFigures s;
            s.number = r.agentSubgroup;
            s.busyCount = 1;
            s.busyTime = r.talkTime;
            out.Note(UpdateAgentSubgroupRow(acc, r.group, s));
            break;
        }
        default: break;
    }
}

// An agent's times: signed in, busy without a call, idle.
void AccountAgentTime(Accounting& acc, const CallRecord& r, Outcome& out) {
    switch (r.callType) {
        case AGENT_SIGNIN_TIME: {
            AgentFigures a;
            a.number = r.agentId;
            a.totalSigninTime += r.talkTime;
            // This time is reported after the agent's SIGOUT_AGENT record, hence the update for
            // signed-out agents.
            out.Note(UpdateSignedOutAgentRow(acc, r.group, r.agentSubgroup, a));
            break;
        }
        case AGENT_BUSY_TIME_ONLY: {
            if (r.agentId == 0) break;
            AgentFigures a;
            a.number = r.agentId;
            a.totalBusyTime += r.talkTime;
            a.noTxcall += 1;
            // Unlike the other agent updates, this one takes no group or subgroup: the time is
            // booked by agent number alone.
            out.Note(UpdateAgentAllRows(acc, a));
            if (r.agentSubgroup != 0) out.Note(UpdateDetailAgentRow(acc, DetailOf(a)));
            break;
        }
        case AGENT_IDLE_TIME: {
            if (r.agentSubgroup == 0) break;
            DetailAgentFigures d;
            d.number = r.agentId;
            // Idle time arrives in waitTime, whereas the two cases above read talkTime.
            d.freeTime = r.waitTime;
            out.Note(UpdateDetailAgentRow(acc, d));
            break;
        }
        default: break;
    }
}

// The auto attendant's records: a call through a route table, a visit of one of its nodes.
void AccountRouting(Accounting& acc, const CallRecord& r, Outcome& out) {
    if (r.callType == AA_CALL_SUMMARY) {
        CustomerRouteFigures route;
        // Routing records reuse the call fields: group holds the table number and, for a node
        // visit, agentId holds the node number.
        route.tableNumber = r.group;
        route.inCall = 1;
        // Exactly one outcome is set for codes 0 to 6. With any other code the call and its wait
        // still count, but under no outcome.
        switch (r.cls) {
            case 0: route.disconnect = 1; break;
            case 1: route.abandon = 1; break;
            case 2: route.message = 1; break;
            case 3: route.acd = 1; break;
            case 4: route.transfer = 1; break;
            case 5: route.recept = 1; break;
            case 6: route.defaultRoute = 1; break;
            default: break;
        }
        route.waitTime = r.waitTime;
        out.Note(UpdateRouteRow(acc, route));
    } else {
        NodeTrafficFigures node;
        node.tableNumber = r.group;
        node.nodeNumber = r.agentId;
        node.count = 1;
        out.Note(UpdateNodeRow(acc, node));
    }
}

// Sign-ins and sign-outs of agents and lines, and the agents' first and last of the day.
void AccountRegistration(Accounting& acc, const CallRecord& r, std::time_t stamp) {
    switch (r.callType) {
        case SIGNIN_AGENT: SignInAgent(acc, r.group, r.agentSubgroup, r.agentId); break;
        case SIGOUT_AGENT:
            SignOutAgent(acc, r.group, r.agentSubgroup, r.agentId);
            // Starting from an empty mark keeps nothing of an earlier sign-out in fields not set
            // below.
            acc.lastSignOut = Accounting::SignOutMark{};
            acc.lastSignOut.valid = true;
            acc.lastSignOut.group = r.group;
            acc.lastSignOut.subgroup = r.agentSubgroup;
            acc.lastSignOut.agent = r.agentId;
            break;
        case SIGNIN_LINE: AddLine(acc, r.group, r.lineSubgroup, r.lineId); break;
        case SIGNOUT_LINE: RemoveLine(acc, r.group, r.lineSubgroup, r.lineId); break;
        case AGENT_FIRST_SIGN_IN: StartSignInPeriod(acc, r.agentId, stamp); break;
        case AGENT_LAST_SIGN_OUT: EndSignInPeriod(acc, r.agentId, stamp); break;
        default: break;
    }
}

// What an agent's sign-out produces after its SIGOUT_AGENT record, in this order: the rest of
// the signed-in time in the group and, when it was the agent's last group, the end of the
// sign-in period and the busy or wrap-up time the agent was in.
bool ContinuesSignOut(const Accounting::SignOutMark& mark, const CallRecord& r) {
    // Without this test the switch below would answer false for the sign-out record itself, and
    // the mark it had just set would be cleared.
    if (r.callType == SIGOUT_AGENT) return true;  // it set the mark
    if (!mark.valid || r.agentId != mark.agent) return false;
    switch (r.callType) {
        case AGENT_SIGNIN_TIME:
        case AGENT_LAST_SIGN_OUT:
        case AGENT_BUSY_TIME_ONLY: return true;
        // Only a wrap-up record belongs to the sign-out. After agent 12 signs out,
        // AGENT_SIGNIN_TIME for 12 keeps the mark, but a call on an ordinary line, or a record for
        // agent 13, ends it.
        case ANSWERCALL: return r.lineId == kWrapUpLine;
        default: return false;
    }
}

// The records after which the report row's end time and thresholds are written again.
bool KeepsReportRowCurrent(int32_t callType) {
    // SYSTEM_BUSY_TIME and STAR_TALK_CALL are not listed because their own branches already write
    // the report row, with their additions in it.
    switch (callType) {
        case ANSWERCALL:
        case ABANDONCALL:
        case NIGHTCALL:
        case OUTCALL:
        case AGENT_SIGNIN_TIME:
        case AGENT_BUSY_TIME_ONLY:
        case AGENT_IDLE_TIME: return true;
        default: return false;
    }
}

}  // namespace

int AnswerBin(const ReportFigures& figures, int32_t d) { return Bin(figures.ansTime, d); }
int AbandonBin(const ReportFigures& figures, int32_t d) { return Bin(figures.abnTime, d); }

namespace {

// Durations are seconds and never negative; the server's own records never carry one, but a
// client builds its records as it likes.
bool TimesInRange(Accounting& acc, const CallRecord& r) {
    // Zero is valid. The loop stops at the first negative value, so a refused record logs one line
    // even if several times are wrong.
    for (int32_t t : {r.waitTime, r.talkTime, r.wrapUpTime}) {
        if (t >= 0) continue;
        WriteServerLogF(acc.log, "Call Info - Invalid Time %d", t);
        return false;
    }
    return true;
}

}  // namespace

Status AccountCallRecord(Accounting& acc, const CallRecord& r, std::time_t stamp) {
    // This comes before the clock is moved, so a refused record changes neither the reports nor
    // the sign-out mark.
    if (!TimesInRange(acc, r)) return Status::Failed;
    // Copied before the clock advances: the bins and the report-row writes below use the figures
    // as they stood on entry.
    ReportFigures figures = acc.figures;
    // Must precede the updates, so that the report set has reached the record's time before its
    // figures are added.
    AdvanceReportClock(acc.reports, stamp);

    Outcome out;
    switch (r.callType) {
        case ANSWERCALL:
            // Group 0 books no call, yet the record still succeeds and refreshes the report row.
            if (r.group != 0) AccountAnswer(acc, r, figures, false, out);
            break;
        case OVERFLOWCALL:
            if (r.group == 0) break;
            // An overflow call needs at least one of its two subgroups; with neither the record
            // fails and nothing is booked.
            if (r.lineSubgroup == 0 && r.agentSubgroup == 0) {
                out.failed = true;
                break;
            }
            AccountAnswer(acc, r, figures, true, out);
            break;
        case ABANDONCALL:
        case NIGHTCALL: AccountLost(acc, r, figures, out); break;
        case OUTCALL: AccountOutCall(acc, r, out); break;
        case TRANSFERCALL: {
            LineFigures line;
            line.number = r.lineId;
            // A transfer adds busy time to the line and does not count as another call.
            line.totalLineBusyTime += r.talkTime;
            out.Note(UpdateLineRow(acc, r.group, r.lineSubgroup, line));
            break;
        }
        case SYSTEM_BUSY_TIME:
        case GROUP_BUSY_TIME:
        case LINE_GROUP_BUSY_TIME:
        case AGENT_GROUP_BUSY_TIME: AccountBusyTime(acc, r, figures, out); break;
        case AGENT_SIGNIN_TIME:
        case AGENT_BUSY_TIME_ONLY:
        case AGENT_IDLE_TIME: AccountAgentTime(acc, r, out); break;
        case STAR_TALK_CALL: {
            ReportFigures talk = figures;
            talk.busyTime += r.waitTime;
            if (r.talkTime != 0) talk.incomingTalkTime += r.talkTime;
            out.Note(UpdateReportRow(acc, talk));
            break;
        }
        case SIGNIN_AGENT:
        case SIGOUT_AGENT:
        case SIGNIN_LINE:
        case SIGNOUT_LINE:
        case AGENT_FIRST_SIGN_IN:
        case AGENT_LAST_SIGN_OUT: AccountRegistration(acc, r, stamp); break;
        case AA_CALL_SUMMARY:
        case AA_CALL_DETAIL: AccountRouting(acc, r, out); break;
        case INFORMATION_CHANGE: AccountInformationChange(acc, r, out); break;
        default: break;
    }
    // A sign-out's mark holds while the records of that same sign-out follow it.
    if (!ContinuesSignOut(acc.lastSignOut, r)) acc.lastSignOut = Accounting::SignOutMark{};
    // The report row keeps its end time and thresholds current.
    if (KeepsReportRowCurrent(r.callType) && !out.failed) out.Note(UpdateReportRow(acc, figures));
    return StatusOf(!out.failed && !out.writeFailed);
}

}  // namespace mox
