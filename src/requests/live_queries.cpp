#include "requests/live_queries.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <ctime>
#include <string>

#include "live/groups.h"
#include "live/live_snapshot.h"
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

// The local time's conversion is cached per thread for its second: the C library converts
// under a process-wide lock, which every request would otherwise queue on.
ReplyTime TimeOfReply(const LiveState& live) {
    thread_local std::time_t cachedAt = -1;
    thread_local ReplyTime cached{};
    std::time_t t = live.clock.NowSeconds();
    if (t != cachedAt) {
        std::tm tm = LocalTm(t);
        cached = ReplyTime{DateTime::FromTimeT(t), (tm.tm_min % 15) * 60 + tm.tm_sec};
        cachedAt = t;
    }
    return cached;
}

// One 52-byte group figures entry; `alt` gives lateQuarterAlt in place of lateQuarter.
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
void FillAgentList(const AgentViews& agents, uint8_t* out, int32_t group, const DateTime& now) {
    size_t n = 0;
    agents.ForEach([&](const AgentView& a) {
        if (n == kMaxAgentEntries) return false;
        if (a.state == kSigningIn || a.state == kSignedOut) return true;
        uint8_t groupBits;
        if (group != 0) {
            if (!a.SignedIn(group)) return true;
            groupBits = static_cast<uint8_t>(group);
        } else {
            const int count = std::popcount(a.groups);
            const int only = count == 1 ? std::countr_zero(a.groups) : 0;
            groupBits = static_cast<uint8_t>(count >= 2 ? 0 : count == 1 ? only : 1);
        }
        uint8_t* e = out + 1 + n * kAgentEntrySize;
        e[0] = static_cast<uint8_t>((groupBits & 0x3F) | AgentStateBits(a.state));
        PutField(e + 1, a.agentName, 9);
        Put32(e + 10, SpanSeconds(a.stateChangedLocal, now));
        ++n;
        return true;
    });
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

// The live figures come from the copy the link publishes after each pass: a reply never waits
// for the live-state lock, and never shows half a pass.

int GroupFiguresRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    if (group > kGroupCount) return 1;
    const PublishedLiveState* snap = ReadPublishedLive(ctx.live, wait::kLiveStateLink);
    if (snap == nullptr) return 1;
    uint8_t* out = SetReply(rec, kGroupEntrySize);
    if (out == nullptr) return 1;
    PutGroupEntry(out, snap->groups[group], false, TimeOfReply(ctx.live));
    return 0;
}

int SystemFiguresRequest(RequestContext& ctx, RequestRecord& rec) {
    const PublishedLiveState* snap = ReadPublishedLive(ctx.live, wait::kLiveStateLink);
    if (snap == nullptr) return 1;
    uint8_t* out = SetReply(rec, kSystemFiguresReply);
    if (out == nullptr) return 1;
    const ReplyTime when = TimeOfReply(ctx.live);
    out[0] = kGroupCount;
    for (int g = 1; g <= kGroupCount; ++g)
        PutGroupEntry(out + 1 + static_cast<size_t>(g - 1) * kGroupEntrySize, snap->groups[g], true, when);
    return 0;
}

int GroupAgentsRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    if (!IsGroupNumber(group)) return 1;
    const PublishedLiveState* snap = ReadPublishedLive(ctx.live, wait::kLiveStateLink);
    if (snap == nullptr) return 1;
    uint8_t* out = SetReply(rec, kAgentListReply);
    if (out == nullptr) return 1;
    FillAgentList(*snap->agents, out, group, TimeOfReply(ctx.live).now);
    return 0;
}

int SystemAgentsRequest(RequestContext& ctx, RequestRecord& rec) {
    const PublishedLiveState* snap = ReadPublishedLive(ctx.live, wait::kLiveStateLink);
    if (snap == nullptr) return 1;
    uint8_t* out = SetReply(rec, kAgentListReply);
    if (out == nullptr) return 1;
    FillAgentList(*snap->agents, out, 0, TimeOfReply(ctx.live).now);
    return 0;
}

int GeneralStatusRequest(RequestContext& ctx, RequestRecord& rec) {
    uint8_t* out = SetReply(rec, kGeneralStatusReply);
    if (out == nullptr) return 1;
    std::tm tm = LocalTm(ctx.live.clock.NowSeconds());
    out[0] = rec.data[0] <= kGroupCount ? rec.data[0] : 0;
    const int32_t fields[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    for (int i = 0; i < 6; ++i) Put32(out + 1 + i * 4, fields[i]);
    // The staffed flags never wait for the live-state lock: they come from the published copy,
    // or while there is none yet, a single word each read as it is.
    if (const PublishedLiveState* snap = ReadPublishedLive(ctx.live, std::chrono::milliseconds(0))) {
        for (int g = 1; g <= kGroupCount; ++g) out[33 + g] = Low8(snap->groups[g].staffed);
    } else {
        for (int g = 1; g <= kGroupCount; ++g)
            out[33 + g] = Low8(std::atomic_ref<int32_t>(ctx.live.groups[g].staffed).load(std::memory_order_relaxed));
    }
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
