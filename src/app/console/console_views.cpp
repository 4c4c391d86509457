#include "app/console/console_views.h"

#include <array>
#include <cmath>

#include "app/server.h"
#include "platform/cp1252.h"
#include "platform/text.h"

namespace mox {

namespace {

using nlohmann::json;

std::string LocalText(std::time_t t) { return FormatLocalTime(t, "%Y-%m-%d %H:%M:%S"); }

template <size_t N>
std::string Utf8Of(const char (&field)[N]) {
    return Cp1252ToUtf8(TextOf(field));
}

json LinkView(Server& server) {
    LinkState& link = server.link;
    json j;
    j["up"] = IsLinkUp(link);
    j["numbered"] = link.numberedMode.load();
    j["recordsPerSecond"] = std::round(server.consoleFigures.recordsPerSecond.load() * 10) / 10;
    j["recordsReceived"] = link.recordsReceived.load();
    j["acksPending"] = PendingAcks(link.acks);
    const DateTime heard{link.lastHeartbeatDays.load()};
    const std::time_t at = heard.days > 0 ? heard.ToTimeT() : -1;
    if (at > 0) {
        j["lastHeartbeat"] = LocalText(at);
        j["lastHeartbeatAgeSeconds"] = server.clock.NowSeconds() - at;
    } else {
        j["lastHeartbeat"] = nullptr;
        j["lastHeartbeatAgeSeconds"] = nullptr;
    }
    return j;
}

json QueueView(Server& server) {
    json j;
    j["depth"] = QueueCount(server.queue);
    const std::time_t at = server.consoleFigures.lastDrainAt.load();
    j["lastDrain"] = at > 0 ? json(LocalText(at)) : json(nullptr);
    j["lastDrainRecords"] = server.consoleFigures.lastDrainRecords.load();
    return j;
}

const char* StageName(ExitStage s) {
    switch (s) {
        case ExitStage::Running: return "running";
        case ExitStage::LoggingOut: return "loggingOut";
        case ExitStage::Ended: return "ended";
    }
    return "running";
}

// A group shows once it has anything to show: staff, lines, calls now or calls today.
bool IsActiveGroup(const GroupStats& g) {
    return g.staffed != 0 || g.agentsSignedIn > 0 || g.linesTotal > 0 || g.callsQueued > 0 || g.callsIncoming > 0 ||
           g.callsOutgoing > 0 || g.inCallDay > 0 || g.outCallDay > 0 || g.abandonedDay > 0;
}

// The fields of a group figures entry, under the names of the live state, at full width.
json GroupView(const GroupStats& g, const DateTime& now, int32_t quarterSeconds) {
    json j;
    j["number"] = g.number;
    j["name"] = Utf8Of(g.name);
    j["agentsSignedIn"] = g.agentsSignedIn;
    j["agentsWrapUpOrInbound"] = g.agentsWrapUp + g.agentsInbound;
    j["agentsAvailable"] = g.agentsAvailable;
    j["agentsOutbound"] = g.agentsOutbound;
    j["agentsBusy"] = g.agentsBusy;
    j["callsQueued"] = g.callsQueued;
    j["waitingOverAlarm"] = g.waitingOverAlarm;
    j["callsOutgoing"] = g.callsOutgoing;
    j["callsIncoming"] = g.callsIncoming;
    j["abandonedQuarter"] = g.abandonedQuarter;
    j["inCallQuarter"] = g.inCallQuarter;
    j["lateQuarter"] = g.lateQuarter;
    j["quarterSeconds"] = quarterSeconds;
    j["staffed"] = g.staffed;
    const bool waiting = g.oldestCallLine != 0;
    j["oldestCallWaitSeconds"] = waiting ? SpanSeconds(g.oldestCallQueuedAt, now) : 0;
    j["oldestCallLineName"] = waiting ? Utf8Of(g.oldestCallLineName) : std::string();
    j["linesTotal"] = g.linesTotal;
    return j;
}

}  // namespace

json StatusView(Server& server) {
    json j;
    j["title"] = kWindowTitle;
    j["aboutTitle"] = kAboutTitle;
    j["about"] = kAboutText;
    // The port the link listens on: the setting, or the one picked for a setting of 0.
    const uint16_t bound = server.linkThread.port.load();
    j["csPort"] = bound != 0 ? bound : server.settings.csPort;
    j["wallboardPort"] = server.wallboardPort.load();
    j["now"] = LocalText(server.clock.NowSeconds());
    j["link"] = LinkView(server);
    j["queue"] = QueueView(server);
    j["exit"] = {{"stage", StageName(server.exitStage.load())}, {"agentsLoggedOut", server.agentsOutSeen.load()}};
    return j;
}

std::optional<json> GroupsView(Server& server) {
    const std::time_t t = server.clock.NowSeconds();
    const std::tm tm = LocalTm(t);
    const DateTime now = DateTime::FromTimeT(t);
    // The whole table is copied under the lock (a plain copy of 51 records); the JSON is built
    // after it is released.
    static_assert(std::is_trivially_copyable_v<GroupStats>);
    auto groups = std::make_unique<std::array<GroupStats, kGroupRecords>>();
    {
        TimedLock lock(server.live.lock, wait::kLiveStateLink);
        if (!lock) return std::nullopt;
        std::copy(std::begin(server.live.groups), std::end(server.live.groups), groups->begin());
    }
    json list = json::array();
    for (int g = 0; g <= kGroupCount; ++g) {
        const GroupStats& s = (*groups)[static_cast<size_t>(g)];
        if (g == 0 || IsActiveGroup(s)) list.push_back(GroupView(s, now, (tm.tm_min % 15) * 60 + tm.tm_sec));
    }
    return json{{"now", LocalText(t)}, {"groups", std::move(list)}};
}

json WallboardsView(Server&) {
    // The boards are drawn once the wallboard model runs in the server.
    return json{{"boards", json::array()}};
}

json LogView(const UiLogCopy& copy) {
    json lines = json::array();
    for (const std::string& l : copy.lines) lines.push_back(Cp1252ToUtf8(l));
    return json{{"first", copy.first}, {"next", copy.next}, {"lines", std::move(lines)}};
}

}  // namespace mox
