// What befalls some calls besides queue, ring, talk and end, as a CC reports it: a call that
// waits too long is also offered to a second group (type 8); some callers first hear an
// announcement, out of the queue (13 or 19), and are put back (17) or hang up there (6); some calls are moved
// to another queue (18), those of an unstaffed night group most of all; some answered calls are
// transferred (10, the first agent's release, then 4 and 5 for the second agent); callers who
// give up are reported by an abandon (7) or, by some CCs, a release (6).
#include "generator.h"

namespace ccsim {

namespace {

bool Chance(std::mt19937& rng, double percent) {
    return percent > 0 && std::uniform_real_distribution<double>(0.0, 100.0)(rng) < percent;
}

// Share of a night group's calls that the CC's night service sends on to a staffed group.
constexpr double kNightMovePercent = 70;
// Seconds from the transfer request to the first agent's release, and on to the second ring.
constexpr double kTransferHangUpSeconds = 2;
constexpr double kTransferPresentSeconds = 1;
// Share of held callers who hang up during the announcement.
constexpr double kHangUpOnHoldPercent = 20;
// Share of holds that the CC reports on the call's own line (19) rather than naming it (13).
constexpr double kHoldOnLinePercent = 25;

}  // namespace

bool Generator::Staffed(int group) const {
    for (const auto& a : cfg.agents)
        for (int g : a.groups)
            if (g == group) return true;
    return false;
}

int Generator::OtherStaffedGroup(int group) {
    std::vector<int> others;
    for (const auto& g : cfg.groups)
        if (g.id != group && Staffed(g.id)) others.push_back(g.id);
    if (others.empty()) return 0;
    return others[std::uniform_int_distribution<size_t>(0, others.size() - 1)(rng)];
}

void Generator::PlanCallVariants(int id) {
    const Call& c = calls[id];
    const uint64_t serial = c.serial;
    if (!Staffed(c.group)) {
        if (!Chance(rng, kNightMovePercent)) return;  // it waits for nobody, then gives up
        if (int to = OtherStaffedGroup(c.group)) After(Exp(10), [this, id, serial, to] { Move(id, serial, to); });
        return;
    }
    if (opt.overflowSeconds > 0) After(opt.overflowSeconds, [this, id, serial] { Overflow(id, serial); });
    if (Chance(rng, opt.holdPercent)) {
        // The announcement comes first: the call leaves the queue before anyone can take it.
        Hold(id, serial);
    } else if (Chance(rng, opt.movePercent)) {
        if (int to = OtherStaffedGroup(c.group)) After(Exp(10), [this, id, serial, to] { Move(id, serial, to); });
    }
}

void Generator::CallerHangsUp(int id) {
    if (Chance(rng, opt.hangUpReleasePercent))
        s.SendRecord(6, mox::Format("%d,0,0", id));
    else
        s.SendRecord(7, mox::Format("%d", id));
}

void Generator::Overflow(int id, uint64_t serial) {
    Call* c = Live(id, serial);
    if (!c || !c->queued || c->overflowTo != 0) return;
    int to = OtherStaffedGroup(c->group);
    if (to == 0) return;
    s.SendRecord(8, mox::Format("%d,%d,%d", id, c->group, to));
    c->overflowTo = to;
    queues[to].push_back(id);
    ++overflowed;
    Dispatch(to);
}

void Generator::Hold(int id, uint64_t serial) {
    Call* c = Live(id, serial);
    if (!c || !c->queued) return;
    c->queued = false;
    c->held = true;
    ++held;
    if (Chance(rng, kHoldOnLinePercent))
        s.SendRecord(19, mox::Format("%d,0", id));
    else
        s.SendRecord(13, mox::Format("%d,%d,0,0,0", id, c->line));
    After(Exp(opt.holdSeconds), [this, id, serial] { Unhold(id, serial); });
}

void Generator::Unhold(int id, uint64_t serial) {
    Call* c = Live(id, serial);
    if (!c || !c->held) return;
    if (Chance(rng, kHangUpOnHoldPercent)) {
        s.SendRecord(6, mox::Format("%d,0,0", id));
        lineCall.erase(c->line);
        calls.erase(id);
        ++hungUpOnHold;
        return;
    }
    s.SendRecord(17, mox::Format("%d,0,0", id));
    c->held = false;
    c->queued = true;
    // Back at the head of the queue: it has waited longest.
    queues[c->group].push_front(id);
    if (c->overflowTo != 0) queues[c->overflowTo].push_back(id);
    After(Exp(opt.patienceSeconds), [this, id, serial] {
        if (Live(id, serial)) Abandon(id);
    });
    const int group = c->group, second = c->overflowTo;
    Dispatch(group);
    if (second != 0) Dispatch(second);
}

void Generator::Move(int id, uint64_t serial, int to) {
    Call* c = Live(id, serial);
    if (!c || !c->queued || c->group == to) return;
    s.SendRecord(18, mox::Format("%d,%d,%d", id, c->group, to));
    auto& q = queues[c->group];
    q.erase(std::remove(q.begin(), q.end(), id), q.end());
    c->group = to;
    c->overflowTo = 0;  // the move clears the offers to other groups
    queues[to].push_back(id);
    ++moved;
    Dispatch(to);
}

void Generator::Talk(int id, int agentIdx) {
    if (agents.size() > 1 && Chance(rng, opt.transferPercent))
        After(Exp(opt.talkSeconds / 2), [this, id, agentIdx] { Transfer(id, agentIdx); });
    else
        After(Exp(opt.talkSeconds), [this, id, agentIdx] { Release(id, agentIdx, true); });
}

// The agent asks for a transfer to another agent's set and hangs up; the CC then presents the
// call to the second agent, who answers and later ends it without a wrap-up of its own.
void Generator::Transfer(int id, int agentIdx) {
    auto it = calls.find(id);
    Agent& a = agents[static_cast<size_t>(agentIdx)];
    if (it == calls.end() || a.call != id || a.state != AgentState::OnCall) return;
    int target = FreeAgent(it->second.group);
    if (target < 0) target = RandomAvailableAgent();
    if (target < 0 || target == agentIdx) {
        Release(id, agentIdx, true);
        return;
    }
    Agent& b = agents[static_cast<size_t>(target)];
    b.state = AgentState::Ringing;
    b.call = id;
    const uint64_t serial = it->second.serial;
    s.SendRecord(10, mox::Format("%d,%d,%d", id, a.cfg->id, b.cfg->set));
    ++transferred;
    After(kTransferHangUpSeconds, [this, id, serial, agentIdx, target] {
        if (!Live(id, serial)) return;
        s.SendRecord(6, mox::Format("%d,%d,0", id, agents[static_cast<size_t>(agentIdx)].cfg->id));
        AgentLeavesCall(agentIdx, true);
        After(kTransferPresentSeconds, [this, id, serial, target] {
            Call* c = Live(id, serial);
            if (!c) return;
            c->agent = target;
            s.SendRecord(4, mox::Format("%d,0,T,1,%d,%d,0,%s", id, c->line, c->group, c->caller.c_str()));
            After(opt.ringSeconds, [this, id, serial, target] {
                if (!Live(id, serial)) return;
                Agent& ag = agents[static_cast<size_t>(target)];
                s.SendRecord(5, mox::Format("%d,%d,%d,0", id, ag.cfg->id, ag.cfg->set));
                ag.state = AgentState::OnCall;
                After(Exp(opt.talkSeconds), [this, id, target] { Release(id, target, false); });
            });
        });
    });
}

CcConfig WithNightGroups(const CcConfig& config, int nightGroups) {
    CcConfig c = config;
    if (nightGroups <= 0 || nightGroups >= static_cast<int>(c.groups.size())) return c;
    const int firstNight = c.groups[c.groups.size() - static_cast<size_t>(nightGroups)].id;
    for (auto& a : c.agents) {
        std::vector<int> day;
        for (int g : a.groups)
            if (g < firstNight) day.push_back(g);
        if (day.empty()) day.push_back(c.groups.front().id);
        a.groups = day;
    }
    return c;
}

}  // namespace ccsim
