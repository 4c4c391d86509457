#include "requests/live_queries.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "live/groups.h"
#include "platform/text.h"
#include "requests/exchange_protocol.h"
#include "requests/request_context.h"

namespace mox {

namespace {

constexpr size_t kGroupEntrySize = 52;
constexpr size_t kAgentEntrySize = 14;
constexpr size_t kAgentListReply = 5601;
constexpr size_t kMaxAgentEntries = 255;
constexpr size_t kSystemFiguresReply = 1 + kGroupCount * kGroupEntrySize;  // 2601
constexpr size_t kGeneralStatusReply = 93;
constexpr size_t kConfigEntrySize = 32;

// Values wider than their field keep their low bits.
uint8_t Low8(int32_t v) { return static_cast<uint8_t>(v); }
void Put32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }

// A text into a field of `width` bytes: at most width-1 characters, then zeros.
template <size_t N>
void PutField(uint8_t* p, const char (&text)[N], size_t width) {
    std::string_view t = TextOf(text);
    size_t n = std::min(t.size(), width - 1);
    std::memcpy(p, t.data(), n);
}

// Everything a group entry needs from the clock, read once per reply.
struct ReplyTime {
    DateTime now;
    int32_t quarterSeconds;
};

ReplyTime TimeOfReply(const LiveState& live) {
    std::time_t t = live.clock.NowSeconds();
    std::tm tm = LocalTm(t);
    return ReplyTime{DateTime::FromTimeT(t), (tm.tm_min % 15) * 60 + tm.tm_sec};
}

// One 52-byte group figures entry; `alt` gives lateQuarterAlt in place of lateQuarter.
// Caller holds the live-state lock.
void PutGroupEntry(uint8_t* e, const GroupStats& g, bool alt, const ReplyTime& when) {
    PutField(e, g.name, 9);
    e[9] = Low8(g.number);
    e[10] = Low8(g.agentsSignedIn);
    e[11] = Low8(g.agentsWrapUp + g.agentsInbound);
    e[12] = Low8(g.agentsAvailable);
    e[13] = Low8(g.agentsOutbound);
    e[16] = Low8(g.agentsBusy);
    e[17] = Low8(g.callsQueued);
    e[18] = Low8(g.waitingOverAlarm);
    e[19] = Low8(g.callsOutgoing);
    e[20] = Low8(g.callsIncoming);
    Put32(e + 21, g.abandonedQuarter);
    Put32(e + 25, g.inCallQuarter);
    Put32(e + 29, alt ? g.lateQuarterAlt : g.lateQuarter);
    Put32(e + 33, when.quarterSeconds);
    e[37] = Low8(g.staffed);
    if (g.oldestCallLine != 0) {
        Put32(e + 38, SpanSeconds(g.oldestCallQueuedAt, when.now));
        PutField(e + 42, g.oldestCallLineName, 9);
    }
    e[51] = Low8(g.linesTotal);
}

uint8_t AgentStateBits(int32_t state) {
    switch (state) {
        case kBusy: return 0x40;
        case kOnOutboundCall: return 0x80;
        case kOnInboundCall:
        case kWrapUp: return 0xC0;
        default: return 0x00;
    }
}

// The agent list of IDs 50 (group 1..50) and 52 (group 0: all groups).
// Writes the agent list into the zeroed reply `out`; `now` is the local time of the reply.
// Caller holds the live-state lock.
void FillAgentList(LiveState& live, uint8_t* out, int32_t group, const DateTime& now) {
    size_t n = 0;
    for (const AgentRecord& a : live.agents) {
        if (n == kMaxAgentEntries) break;
        if (a.state == kSigningIn || a.state == kSignedOut) continue;
        uint8_t groupBits;
        if (group != 0) {
            if (!a.signedIn[group]) continue;
            groupBits = static_cast<uint8_t>(group);
        } else {
            int count = 0, only = 0;
            for (int g = 1; g <= kGroupCount; ++g)
                if (a.signedIn[g]) {
                    ++count;
                    only = g;
                }
            groupBits = static_cast<uint8_t>(count >= 2 ? 0 : count == 1 ? only : 1);
        }
        uint8_t* e = out + 1 + n * kAgentEntrySize;
        e[0] = static_cast<uint8_t>((groupBits & 0x3F) | AgentStateBits(a.state));
        PutField(e + 1, a.agentName, 9);
        Put32(e + 10, SpanSeconds(a.stateChangedLocal, now));
        ++n;
    }
    out[0] = static_cast<uint8_t>(n);
}

// IDs 73 to 75: a new list from the CC. The list is emptied under the live-state lock, since
// the link thread appends to it while it handles the CC's list entries.
int AskForList(RequestContext& ctx, CcList list) {
    if (!ctx.isLinkUp || !ctx.askForList || !ctx.isLinkUp()) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    return ctx.askForList(list) ? 0 : 1;
}

void PutConfigEntry(uint8_t* out, int32_t type, int32_t id, std::string_view name, int32_t extra) {
    Put32(out, type);
    Put32(out + 4, id);
    std::memcpy(out + 8, name.data(), std::min<size_t>(name.size(), 19));
    Put32(out + 28, extra);
}

}  // namespace

// The reply buffer and the time are had before the lock is taken, so that the lock is held
// only while the figures are copied.

int GroupFiguresRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    if (group > kGroupCount) return 1;
    uint8_t* out = SetReply(rec, kGroupEntrySize);
    if (out == nullptr) return 1;
    const ReplyTime when = TimeOfReply(ctx.live);
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return ClearReply(rec);
    PutGroupEntry(out, ctx.live.groups[group], false, when);
    return 0;
}

int SystemFiguresRequest(RequestContext& ctx, RequestRecord& rec) {
    const ReplyTime when = TimeOfReply(ctx.live);
    return AnswerShared(ctx.systemFigures, rec, kSystemFiguresReply, ctx.live.lock, wait::kLiveStateLink,
                        [&ctx, when](uint8_t* out) {
                            out[0] = kGroupCount;
                            for (int g = 1; g <= kGroupCount; ++g)
                                PutGroupEntry(out + 1 + static_cast<size_t>(g - 1) * kGroupEntrySize,
                                              ctx.live.groups[g], true, when);
                        });
}

int GroupAgentsRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    if (!IsGroupNumber(group)) return 1;
    uint8_t* out = SetReply(rec, kAgentListReply);
    if (out == nullptr) return 1;
    const DateTime now = LocalNow(ctx.live);
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return ClearReply(rec);
    FillAgentList(ctx.live, out, group, now);
    return 0;
}

int SystemAgentsRequest(RequestContext& ctx, RequestRecord& rec) {
    const DateTime now = LocalNow(ctx.live);
    return AnswerShared(ctx.systemAgents, rec, kAgentListReply, ctx.live.lock, wait::kLiveStateLink,
                        [&ctx, now](uint8_t* out) { FillAgentList(ctx.live, out, 0, now); });
}

int GeneralStatusRequest(RequestContext& ctx, RequestRecord& rec) {
    uint8_t* out = SetReply(rec, kGeneralStatusReply);
    if (out == nullptr) return 1;
    std::tm tm = LocalTm(ctx.live.clock.NowSeconds());
    out[0] = rec.data[0] <= kGroupCount ? rec.data[0] : 0;
    const int32_t fields[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    for (int i = 0; i < 6; ++i) Put32(out + 1 + i * 4, fields[i]);
    // The staffed flags are read without the live-state lock: a single word each, and a
    // moment's staleness does not matter to a status display.
    for (int g = 1; g <= kGroupCount; ++g)
        out[33 + g] = Low8(std::atomic_ref<int32_t>(ctx.live.groups[g].staffed).load(std::memory_order_relaxed));
    out[90] = 1;
    PutU16(out + 91, 2);
    return 0;
}

int InitializationStatusRequest(RequestContext& ctx, RequestRecord& rec) {
    std::string text = "OK Version " + (ctx.version.empty() ? std::string("Unknown") : ctx.version) + "\n";
    uint8_t* out = SetReply(rec, text.size() + 1);
    if (out == nullptr) return 1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

int AgentConfigRequest(RequestContext& ctx, RequestRecord&) { return AskForList(ctx, CcList::Agents); }
int LineConfigRequest(RequestContext& ctx, RequestRecord&) { return AskForList(ctx, CcList::Lines); }
int QueueConfigRequest(RequestContext& ctx, RequestRecord&) { return AskForList(ctx, CcList::Queues); }

int ConfigTransferRequest(RequestContext& ctx, RequestRecord& rec) {
    if (!ctx.isLinkUp || !ctx.isLinkUp()) return 1;
    uint8_t* out = SetReply(rec, kConfigEntrySize);
    if (out == nullptr) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateTransfer);
    if (!lock) {
        PutConfigEntry(out, kEntryNothingYet, 0, " ", 0);
        return 0;
    }
    // Entries are appended at the end and handed out in order, so the first one not yet
    // delivered is the next to hand out.
    std::vector<ConfigEntry>& list = ctx.live.configEntries;
    for (ConfigEntry& e : list) {
        if (e.delivered) continue;
        PutConfigEntry(out, e.entryType, e.entryId, TextOf(e.entryName), e.entryExtra);
        e.delivered = 1;
        if (e.entryType == kEntryEnd || e.entryType == kEntryNotSent) list.clear();
        return 0;
    }
    PutConfigEntry(out, kEntryNothingYet, 0, " ", 0);
    return 0;
}

}  // namespace mox
