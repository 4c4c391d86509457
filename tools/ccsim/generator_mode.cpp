// Generator mode: agents sign in, calls arrive at random on the lines of each group, wait in
// the group's queue, are presented to and answered by an available agent or abandoned, agents
// wrap up, make outgoing calls and take busy periods; at the end the agents sign out.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <deque>
#include <map>
#include <queue>
#include <random>

#include "modes.h"
#include "platform/format.h"

namespace ccsim {

using namespace std::chrono;

namespace {

// FreeAgent and RandomAvailableAgent pick only agents in Available, so each other state keeps an
// agent from getting a second task until BecomeFree or Reboot sets it back.
enum class AgentState { Available, Ringing, OnCall, WrapUp, Busy, Outgoing };

struct Agent {
    // Points into the CcConfig given to the generator, which must therefore outlive it and keep
    // its agent list unchanged.
    const SimAgent* cfg;
    AgentState state = AgentState::Available;
    int call = -1;
    Steady::time_point freeSince = Steady::now();
};

struct Call {
    int id, line, group;
    int agent = -1;  // index into agents
    std::string caller;
    // True only while the call waits in its group's queue. Present clears it, and that is how
    // Abandon knows that the caller was served in time.
    bool queued = false;
};

// A small event simulation on the real clock: each step sends its record, updates the state and
// puts the following step on the timeline, which RunGenerator runs when due. Callbacks hold call
// ids and agent indexes rather than references, because calls leave the map while callbacks are
// still waiting.
struct Generator {
    CcSession& s;
    const CcConfig& cfg;
    const GeneratorOptions& opt;
    // All random draws come from this one engine, so what a seed yields also depends on the order
    // in which the callbacks run.
    std::mt19937 rng;
    std::vector<Agent> agents;
    std::map<int, int> lineCall;             // line id -> call id, busy lines only
    std::map<int, Call> calls;               // by call id
    std::map<int, std::deque<int>> queues;   // group -> waiting call ids, oldest first
    int nextCallId = 0;
    uint64_t answered = 0, abandoned = 0, outgoing = 0, busy = 0;

    using Action = std::function<void()>;
    struct Timed {
        Steady::time_point at;
        uint64_t seq;
        Action act;
        // With std::greater this puts the earliest time on top of the queue; actions due at the
        // same instant run in the order they were added.
        bool operator>(const Timed& o) const { return at != o.at ? at > o.at : seq > o.seq; }
    };
    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timeline;
    uint64_t seq = 0;

    Generator(CcSession& session, const CcConfig& c, const GeneratorOptions& o) : s(session), cfg(c), opt(o), rng(o.seed) {
        // The list is filled only here, so an index into it stays valid for every callback.
        for (const auto& a : cfg.agents) agents.push_back(Agent{&a});
    }

    // Exponentially distributed seconds around the mean. A mean of zero or less gives 0, which
    // also avoids dividing by zero.
    double Exp(double mean) { return mean <= 0 ? 0 : std::exponential_distribution<double>(1.0 / mean)(rng); }
    void After(double seconds, Action a) {
        timeline.push(Timed{Steady::now() + duration_cast<Steady::duration>(duration<double>(seconds)), seq++, std::move(a)});
    }
    // Repeats an action at random intervals by scheduling itself again after each run. At 12 per
    // minute the mean gap is 60 / 12 = 5 seconds, and the first run waits for such a gap too. A
    // rate of zero or less switches the action off.
    void Every(double perMinute, Action a) {
        if (perMinute <= 0) return;
        After(Exp(60.0 / perMinute), [this, perMinute, a] {
            a();
            Every(perMinute, a);
        });
    }

    // Searches round the ids 0 to 255 from the one after the last given out, so a released id
    // rests as long as possible before it is used again. After 255 the search goes on at 0; -1
    // means that all 256 are in use.
    int FreeCallId() {
        for (int i = 0; i < 256; ++i) {
            int id = (nextCallId + i) % 256;
            if (!calls.count(id)) {
                nextCallId = (id + 1) % 256;
                return id;
            }
        }
        return -1;
    }
    // A random idle line of the group, or of any group when group is 0; -1 when there is none.
    int IdleLine(int group) {
        std::vector<int> idle;
        for (const auto& l : cfg.lines)
            if (!lineCall.count(l.id) && (group == 0 || l.group == group)) idle.push_back(l.id);
        if (idle.empty()) return -1;
        return idle[std::uniform_int_distribution<size_t>(0, idle.size() - 1)(rng)];
    }
    int LineGroup(int line) {
        for (const auto& l : cfg.lines)
            if (l.id == line) return l.group;
        return 1;
    }
    static bool InGroup(const Agent& a, int g) {
        for (int x : a.cfg->groups)
            if (x == g) return true;
        return false;
    }
    // The available agent of the group who has been free longest.
    int FreeAgent(int group) {
        int best = -1;
        for (size_t i = 0; i < agents.size(); ++i)
            if (agents[i].state == AgentState::Available && InGroup(agents[i], group) &&
                (best < 0 || agents[i].freeSince < agents[static_cast<size_t>(best)].freeSince))
                best = static_cast<int>(i);
        return best;
    }

    void Arrival() {
        if (cfg.groups.empty()) return;
        int group = cfg.groups[std::uniform_int_distribution<size_t>(0, cfg.groups.size() - 1)(rng)].id;
        int line = IdleLine(group);
        if (line < 0) return;  // every line of the group is busy: the caller hears busy tone
        group = LineGroup(line);
        int id = FreeCallId();
        if (id < 0) return;
        Call c{id, line, group, -1, mox::Format("0161%07u", static_cast<unsigned>(rng() % 10000000)), true};
        // The call must be stored, announced and queued before Dispatch, which may present it at
        // once: Present looks it up by id, and record 4 has to follow record 3.
        calls[id] = c;
        lineCall[line] = id;
        s.SendRecord(3, mox::Format("%d,%d,0,%d,0,%s", id, line, group, c.caller.c_str()));
        queues[group].push_back(id);
        // The patience timer is never cancelled; Abandon does nothing if the call has left the
        // queue by then.
        After(Exp(opt.patienceSeconds), [this, id] { Abandon(id); });
        Dispatch(group);
    }

    // Hands out waiting calls, oldest first, until the queue or the free agents run out. Present
    // takes the agent out of Available, so the next round finds another one.
    void Dispatch(int group) {
        auto& q = queues[group];
        while (!q.empty()) {
            int agent = FreeAgent(group);
            if (agent < 0) return;
            int id = q.front();
            q.pop_front();
            Present(id, agent);
        }
    }

    void Present(int id, int agentIdx) {
        Call& c = calls[id];
        c.queued = false;
        c.agent = agentIdx;
        Agent& a = agents[static_cast<size_t>(agentIdx)];
        a.state = AgentState::Ringing;
        a.call = id;
        s.SendRecord(4, mox::Format("%d,0,T,1,%d,%d,0,%s", id, c.line, c.group, c.caller.c_str()));
        // Ringing lasts a fixed time, unlike the talk, wrap-up and patience times, which are drawn
        // at random.
        After(opt.ringSeconds, [this, id, agentIdx] {
            Agent& ag = agents[static_cast<size_t>(agentIdx)];
            s.SendRecord(5, mox::Format("%d,%d,%d,0", id, ag.cfg->id, ag.cfg->set));
            ag.state = AgentState::OnCall;
            ++answered;
            After(Exp(opt.talkSeconds), [this, id, agentIdx] { Release(id, agentIdx, true); });
        });
    }

    // Ends an answered or outgoing call and frees its line. With wrap set and a positive wrap-up
    // time the agent stays unavailable until record 16 is sent; otherwise it is free at once and
    // no record 16 goes out.
    void Release(int id, int agentIdx, bool wrap) {
        auto it = calls.find(id);
        if (it == calls.end()) return;
        Agent& a = agents[static_cast<size_t>(agentIdx)];
        s.SendRecord(6, mox::Format("%d,%d,0", id, a.cfg->id));
        // The line number is read from the call, so this must come before the call is erased.
        lineCall.erase(it->second.line);
        calls.erase(it);
        a.call = -1;
        if (wrap && opt.wrapSeconds > 0) {
            a.state = AgentState::WrapUp;
            After(Exp(opt.wrapSeconds), [this, agentIdx] {
                Agent& ag = agents[static_cast<size_t>(agentIdx)];
                s.SendRecord(16, mox::Format("%d,0", ag.cfg->id));
                BecomeFree(agentIdx);
            });
        } else {
            BecomeFree(agentIdx);
        }
    }

    void BecomeFree(int agentIdx) {
        Agent& a = agents[static_cast<size_t>(agentIdx)];
        a.state = AgentState::Available;
        // Puts the agent behind those who have been free longer. Its groups are then served in
        // their listed order, so a call waiting in an earlier group gets it first.
        a.freeSince = Steady::now();
        for (int g : a.cfg->groups) Dispatch(g);
    }

    void Abandon(int id) {
        auto it = calls.find(id);
        if (it == calls.end() || !it->second.queued) return;
        auto& q = queues[it->second.group];
        // Without this, Dispatch would later present an id that is no longer in calls.
        q.erase(std::remove(q.begin(), q.end(), id), q.end());
        s.SendRecord(7, mox::Format("%d", id));
        lineCall.erase(it->second.line);
        calls.erase(it);
        ++abandoned;
    }

    int RandomAvailableAgent() {
        std::vector<int> free;
        for (size_t i = 0; i < agents.size(); ++i)
            if (agents[i].state == AgentState::Available) free.push_back(static_cast<int>(i));
        if (free.empty()) return -1;
        return free[std::uniform_int_distribution<size_t>(0, free.size() - 1)(rng)];
    }

    void Outgoing() {
        int idx = RandomAvailableAgent();
        if (idx < 0) return;
        Agent& a = agents[static_cast<size_t>(idx)];
        int line = IdleLine(a.cfg->groups.front());
        // The agent's first group is preferred, but any idle line will do. The record therefore
        // names the line's group, which may not be one of the agent's.
        if (line < 0) line = IdleLine(0);
        int id = FreeCallId();
        if (line < 0 || id < 0) return;
        calls[id] = Call{id, line, LineGroup(line), idx, "none", false};
        lineCall[line] = id;
        a.state = AgentState::Outgoing;
        a.call = id;
        ++outgoing;
        s.SendRecord(9, mox::Format("%d,%d,0,1,%d,%d", id, a.cfg->id, line, LineGroup(line)));
        // Outgoing calls last half the talk time on average, e.g. 60 seconds when talkSeconds is
        // 120, and end without wrap-up.
        After(Exp(opt.talkSeconds / 2), [this, id, idx] { Release(id, idx, false); });
    }

    void Busy() {
        int idx = RandomAvailableAgent();
        if (idx < 0) return;
        Agent& a = agents[static_cast<size_t>(idx)];
        a.state = AgentState::Busy;
        ++busy;
        s.SendRecord(14, mox::Format("%d,3", a.cfg->id));
        // BecomeFree follows record 15, so the busy period is closed before a waiting call can be
        // presented to this agent.
        After(Exp(opt.busySeconds), [this, idx] {
            s.SendRecord(15, mox::Format("%d,0", agents[static_cast<size_t>(idx)].cfg->id));
            BecomeFree(idx);
        });
    }

    // After "RM=0" the server has forgotten everything: the CC signs its agents in again and
    // forgets the calls in progress, as the server has.
    void Reboot() {
        // Calls, busy lines and queues refer to each other by id and are cleared together. The
        // totals for the progress line run on.
        calls.clear();
        lineCall.clear();
        queues.clear();
        for (auto& a : agents) {
            a.state = AgentState::Available;
            a.call = -1;
        }
        SignInAll(s, cfg);
    }
};

}  // namespace

int RunGenerator(CcSession& session, const CcConfig& config, const GeneratorOptions& gen, const RunOptions& run) {
    Generator g(session, config, gen);
    // Must be set before ConnectSession, so that the first RM=0 already finds it.
    session.SetRebootHandler([&g] { g.Reboot(); });
    // The first RM=0 signs the agents in.
    if (!ConnectSession(session, run.reconnect)) return 1;
    g.Every(gen.callsPerMinute, [&g] { g.Arrival(); });
    g.Every(gen.outgoingPerMinute, [&g] { g.Outgoing(); });
    g.Every(gen.busyPerMinute, [&g] { g.Busy(); });
    auto end = run.durationSeconds > 0 ? Steady::now() + duration_cast<Steady::duration>(duration<double>(run.durationSeconds))
                                       : Steady::time_point::max();
    auto lastReport = Steady::now();
    while (!gStop && Steady::now() < end) {
        auto next = g.timeline.empty() ? Steady::now() + milliseconds(100) : g.timeline.top().at;
        // Negative when an action is overdue; the clamp turns that into 0. The upper limit of 100
        // ms makes the loop look at gStop and the end time regularly even when the next action is
        // far off.
        auto wait = duration_cast<milliseconds>(next - Steady::now());
        session.Pump(std::clamp(wait, milliseconds(0), milliseconds(100)));
        while (!g.timeline.empty() && g.timeline.top().at <= Steady::now()) {
            // Copied and popped before it runs, because the action may push new entries and so
            // reorder the queue. Those already due run in this same pass.
            auto act = g.timeline.top().act;
            g.timeline.pop();
            act();
        }
        if (!session.Connected() || session.Ended()) {
            // RM=6 ends the run even when reconnecting is allowed; a lost link ends it only
            // without reconnect or when the new connection fails.
            if (session.Ended() || !run.reconnect || !ConnectSession(session, true)) break;
        }
        if (Steady::now() - lastReport >= seconds(10)) {
            lastReport = Steady::now();
            std::printf("calls answered %llu, abandoned %llu, outgoing %llu, busy periods %llu; records sent %llu\n",
                        static_cast<unsigned long long>(g.answered), static_cast<unsigned long long>(g.abandoned),
                        static_cast<unsigned long long>(g.outgoing), static_cast<unsigned long long>(g.busy),
                        static_cast<unsigned long long>(session.Sent()));
            std::fflush(stdout);
        }
    }
    if (gen.signOutAtEnd && session.Connected() && !session.Ended()) SignOutAll(session, config);
    return Finish(session, run);
}
}  // namespace ccsim
