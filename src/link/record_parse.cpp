#include "link/record_parse.h"

#include <limits>
#include <string>

#include "platform/text.h"

namespace mox {
namespace {

// Splits at commas; a run of commas is one separator, so no field is ever empty.
struct FieldSplitter {
    std::string_view rest;
    bool Next(std::string_view& field) {
        size_t i = 0;
        while (i < rest.size() && rest[i] == ',') ++i;
        if (i == rest.size()) {
            rest = {};
            return false;
        }
        size_t end = rest.find(',', i);
        if (end == std::string_view::npos) end = rest.size();
        field = rest.substr(i, end - i);
        rest = rest.substr(end);
        return true;
    }
};

int Part(std::string_view field, size_t at, size_t len) { return ReadLeadingInt(field.substr(at, len)); }

// "dd/mm/yyyy" and "hh:mm:ss" (lengths already checked); Invalid when the numbers do not
// form a date-time.
DateTime EventTime(std::string_view date, std::string_view time) {
    return DateTime::FromFields(Part(date, 6, 4), Part(date, 3, 2), Part(date, 0, 2), Part(time, 0, 2), Part(time, 3, 2),
                                Part(time, 6, 2));
}

// Whether the time fits the 32-bit seconds since 1970 that pending records carry. Only a time
// within two days of either end (more than any local offset) is worth the C library's local
// conversion, which looks at the zone file each time: the others fit, or do not, whatever
// the offset.
bool FitsRecordStamp(const DateTime& t) {
    if (!t.IsValid()) return false;
    constexpr double kDaysTo1970 = 25569.0;  // 1899-12-30 to 1970-01-01
    constexpr double kMarginDays = 2.0;
    const double last = kDaysTo1970 + std::numeric_limits<int32_t>::max() / 86400.0;
    if (t.days >= kDaysTo1970 + kMarginDays && t.days <= last - kMarginDays) return true;
    if (t.days < kDaysTo1970 - kMarginDays || t.days > last + kMarginDays) return false;
    std::time_t secs = t.ToTimeT();
    return secs >= 0 && secs <= std::numeric_limits<int32_t>::max();
}

}  // namespace

void ResetLinkForStart(LinkState& link) {
    ClearDeframer(link.deframer);
    link.sendReboot = false;
    link.sendResynch = false;
    link.poll = false;
    link.probe = false;
    link.sendAgentList = false;
    link.sendLineList = false;
    link.sendQueueList = false;
    link.rebootAtNextConnect = true;
    link.lastEventNumber = -1;
    link.resend = ResendWindow{};
    link.numberedMode = false;
}

void LogRawRecord(LinkState& link, std::string_view record) {
    // Heartbeats would fill the log with nothing worth reading.
    if (record.size() >= 2 && record[0] == '4' && record[1] == '0') return;
    std::string line;
    line.reserve(record.size() + 1);
    line.append(record);
    line.push_back('\n');
    WriteDataLog(link.dataLog, line.data(), line.size());
}

ParseOutcome ParseRecord(LinkState& link, std::string_view record, Logs& logs, const Clock& clock, LinkEvent& event) {
    link.recordsReceived.fetch_add(1, std::memory_order_relaxed);
    if (record.size() == 4) return ParseOutcome::Ignored;

    FieldSplitter split{record};
    std::string_view field;
    int32_t type = split.Next(field) ? ReadLeadingInt(field) : 0;
    if (type < kFirstEventType || type > kLastEventType) {
        // The record is the peer's: escaped and cut, so it can neither forge nor flood a line.
        std::string whole = PeerText(record);
        WriteServerLogF(logs.server, "Bad Packet: Event Type: %d %s", type, whole.c_str());
        AddUiLine(logs.ui, Format("Bad Packet Received: %s", whole.c_str()));
        return ParseOutcome::BadType;
    }

    if (!split.Next(field)) return ParseOutcome::Dropped;
    // The form of the second field tells whether the CC numbers its records: a date has "/"
    // as its third character, an event number never does.
    bool numbered = !(field.size() >= 3 && field[2] == '/');
    link.numberedMode = numbered;
    int32_t number = -1;
    bool handle = true;
    // One reading of the clock serves every use: the re-send window, and a record whose date
    // is no date takes the local time, and then leaves no offset.
    const std::time_t nowSeconds = clock.NowSeconds();
    if (numbered) {
        number = ReadLeadingInt(field);
        if (number != -1) {
            // A re-synchronisation request is handled whatever its number.
            if (type != kEventResynchRequest &&
                (number <= link.lastEventNumber || IsResentNumber(link.resend, number, nowSeconds))) {
                AddUiLine(logs.ui, Format("Repeated Event: %d - Ack'd but ignored", number));
                handle = false;
            } else {
                NoteHandledNumber(link.resend, number, nowSeconds);
            }
            link.lastEventNumber = number;
            // Queued before the checks below, so a record dropped later is still acknowledged.
            AppendAck(link.acks, number, logs);
        }
        if (!split.Next(field)) return ParseOutcome::Dropped;
    }
    std::string_view date = field;
    std::string_view time;
    if (date.size() != 10 || !split.Next(time) || time.size() != 8) return ParseOutcome::Dropped;

    int32_t count = EventFieldCount(type);
    bool complete = true;
    for (int i = 1; i <= count; ++i) {
        if (!split.Next(field)) {
            complete = false;
            for (int j = i; j <= kMaxEventFields; ++j) event.fields[static_cast<size_t>(j)].clear();
            break;
        }
        event.fields[static_cast<size_t>(i)].assign(field);
    }
    int used = count;
    if (type == kEventResynchRequest) event.fields[static_cast<size_t>(++used)] = std::to_string(number);
    // The fields of an earlier record beyond this one's are released.
    for (int j = used + 1; complete && j <= kMaxEventFields; ++j) event.fields[static_cast<size_t>(j)].clear();

    DateTime localNow = DateTime::FromTimeT(nowSeconds);
    DateTime eventTime = EventTime(date, time);
    if (eventTime.IsValid() && !FitsRecordStamp(eventTime)) {
        // Pending records carry 32-bit seconds since 1970: a date they cannot hold would be
        // booked decades away, so it counts as no date at all.
        std::string whole = PeerText(record);
        WriteServerLogF(logs.server, "Record date outside 1970 to 2038, the local time is used: %s", whole.c_str());
        eventTime = DateTime::Invalid();
    }
    if (!eventTime.IsValid()) eventTime = localNow;
    SetCcClockOffset(link.ccClock, eventTime, localNow);

    event.type = type;
    event.time = eventTime;
    event.count = count;
    if (!complete) return ParseOutcome::Dropped;
    return handle ? ParseOutcome::Handle : ParseOutcome::NotHandled;
}

}  // namespace mox
