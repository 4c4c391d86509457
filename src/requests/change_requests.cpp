#include "requests/change_requests.h"

#include <cctype>
#include <cstring>

#include "core/queue/pending_queue.h"
#include "live/agents.h"
#include "live/groups.h"
#include "live/lines.h"
#include "platform/text.h"
#include "requests/exchange_protocol.h"
#include "requests/request_context.h"

namespace mox {

namespace {

constexpr int32_t kAdd = 1;
constexpr int32_t kRemove = 0;
constexpr size_t kLogFileReply = 20;
constexpr size_t kAgentNameOffset = 2;
constexpr size_t kAgentNameField = 9;  // bytes 2..10
constexpr size_t kAgentNumberOffset = 11;

// The C library's atoi over the request text, without its overflow: blanks, a sign, the
// leading digits; 0 when there are none.
int32_t DecimalNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    uint32_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    auto v32 = static_cast<int32_t>(v);
    return neg ? static_cast<int32_t>(0u - v) : v32;
}

uint16_t LineNumber(const RequestRecord& rec, size_t offset) { return GetU16(rec.data + offset); }

// The agent number of IDs 43, 44 (at byte 11) and 48 (at byte 2).
int32_t AgentNumber(const RequestRecord& rec, size_t offset) { return DecimalNumber(RequestText(rec, offset)); }

// A line's group must be a real group: a line outside 1..50 would be counted nowhere and
// index past the group table wherever its group is used.
bool ValidLineRequest(const RequestRecord& rec) { return IsGroupNumber(rec.data[0]); }

// IDs 14 and 15 after the checks: the line as configured, and its information change.
// Caller holds the live-state lock.
bool CreateRequestedLine(RequestContext& ctx, const RequestRecord& rec) REQUIRES(ctx.live.lock) {
    int32_t group = rec.data[0];
    int32_t line = LineNumber(rec, 2);
    if (CreateLine(ctx.live, line, RequestText(rec, 4), group, true) == nullptr) return false;
    EnqueueInformationChange(ctx.live.queue, group, 1, 0, line, 0, kAdd);
    return true;
}

// Group names of IDs 2 and 41; the name field holds 29 characters. Caller holds the live-state lock.
void SetGroupName(LiveState& live, int32_t group, std::string_view name) { SetText(live.groups[group].name, name); }

}  // namespace

int ActivateGroupRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    if (IsGroupNumber(group)) SetGroupName(ctx.live, group, RequestText(rec, 1));
    EnqueueInformationChange(ctx.live.queue, group, 0, 0, 0, 0, kAdd);
    return 0;
}

int EnableLogFileRequest(RequestContext& ctx, RequestRecord& rec) {
    if (rec.dataLength != 1) return 1;
    if (!ctx.openDataLog || !ctx.closeDataLog) return 1;
    const bool on = rec.data[0] != 0;
    std::string name;
    {
        TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
        if (!lock) return 1;
        if (on)
            name = ctx.openDataLog();
        else
            ctx.closeDataLog();
    }
    // The data-log row is written on the UI thread, which the handler waits for.
    if (on && ctx.recordDataLogName) ctx.recordDataLogName(name);
    uint8_t* out = SetReply(rec, kLogFileReply);
    if (out == nullptr) return 1;
    std::memcpy(out, name.data(), std::min(name.size(), kLogFileReply - 1));
    return 0;
}

int AddLineRequest(RequestContext& ctx, RequestRecord& rec) {
    if (!ValidLineRequest(rec)) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    // Re-initialising a line that carries a call would lose the call's line counters.
    const LineRecord* known = FindLine(ctx.live, LineNumber(rec, 2));
    if (known != nullptr && known->lineState != kLineIdle) return 1;
    return CreateRequestedLine(ctx, rec) ? 0 : 1;
}

int EditLineRequest(RequestContext& ctx, RequestRecord& rec) {
    if (!ValidLineRequest(rec)) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    if (!DeleteLine(ctx.live, LineNumber(rec, 2))) return 1;
    return CreateRequestedLine(ctx, rec) ? 0 : 1;
}

int DeleteLineRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t line = LineNumber(rec, 0);
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    if (!DeleteLine(ctx.live, line)) return 1;
    EnqueueInformationChange(ctx.live.queue, 1, 1, 0, line, 0, kRemove);
    EnqueueInformationChange(ctx.live.queue, 2, 1, 0, line, 0, kRemove);
    return 0;
}

int AcceptedRequest(RequestContext&, RequestRecord&) { return 0; }

int WallboardRequest(RequestContext& ctx, RequestRecord& rec) {
    return ctx.wallboardRequest ? ctx.wallboardRequest(rec) : 1;
}

int SetGroupThresholdRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    if (group > kGroupCount) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    ctx.live.groups[group].alarmThreshold = static_cast<int32_t>(GetU32(rec.data + 9));
    ctx.live.groups[group].serviceThreshold = static_cast<int32_t>(GetU32(rec.data + 19));
    return 0;
}

int EditGroupNameRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t group = rec.data[0];
    if (group > kGroupCount) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    SetGroupName(ctx.live, group, RequestText(rec, 1));
    EnqueueInformationChange(ctx.live.queue, group, 0, 0, 0, 0, kAdd);
    return 0;
}

int SetGroupModeRequest(RequestContext&, RequestRecord& rec) { return rec.data[0] <= kGroupCount ? 0 : 1; }

int AddAgentRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t agent = AgentNumber(rec, kAgentNumberOffset);
    // Agent numbers are nonzero: 0 stands for "no agent" throughout the live state.
    if (agent <= 0) return 1;
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    std::string_view name = RequestText(rec, kAgentNameOffset, kAgentNameField);
    // Re-initialising a signed-in agent would leave it counted in its groups for ever: such an
    // agent keeps its state and only takes the new name.
    const AgentRecord* known = FindAgent(ctx.live, agent);
    if (known != nullptr && known->state != kSignedOut)
        RenameAgent(ctx.live, agent, name);
    else
        CreateAgent(ctx.live, agent, name);
    return AgentExists(ctx.live, agent) ? 0 : 1;
}

int EditAgentRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t agent = AgentNumber(rec, kAgentNumberOffset);
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    RenameAgent(ctx.live, agent, RequestText(rec, kAgentNameOffset, kAgentNameField));
    if (const AgentRecord* a = FindAgent(ctx.live, agent)) {
        for (int32_t group : {1, 2})
            if (a->signedIn[group]) EnqueueInformationChange(ctx.live.queue, group, 1, 0, agent, 0, kAdd);
    }
    return 0;
}

int ClientRecordRequest(RequestContext& ctx, RequestRecord& rec) {
    PendingRecord record;
    std::memcpy(record.bytes, rec.data, kPendingRecordSize);
    // A record that could not be queued is lost: the client must hear so. One that was queued
    // is in the journal before the client hears of it (a journal that cannot be written keeps
    // it in memory until it can, as the link's records are).
    if (Enqueue(ctx.live.queue, record) != 0) return 1;
    (void)SyncQueueJournal(ctx.live.queue);
    return 0;
}

int DeleteAgentRequest(RequestContext& ctx, RequestRecord& rec) {
    int32_t agent = AgentNumber(rec, kAgentNameOffset);
    TimedLock lock(ctx.live.lock, wait::kLiveStateLink);
    if (!lock) return 1;
    return DeleteAgent(ctx.live, agent) ? 0 : 1;
}

}  // namespace mox
