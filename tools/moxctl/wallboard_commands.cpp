// The wallboard commands of moxctl: a board's setting (ID 24), the stored messages and their
// sending (IDs 25-29), the schedules (IDs 30-32) and the alarms (IDs 33-35). The server keeps
// these changes in memory only; the configuration database is not changed.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "outcome.h"
#include "requests/exchange_protocol.h"
#include "session.h"

namespace mox::ctl {
namespace {

using nlohmann::json;

// The title starts at byte 2 of the board request, so 16 characters and the NUL end at byte 18,
// before the address at byte 20.
constexpr size_t kTitleChars = 16;
// The address starts at byte 20, so 29 characters and the NUL fill bytes 20 to 49, right up to the
// type at byte 50.
constexpr size_t kAddressChars = 29;
constexpr size_t kMessageChars = 79;
// Stands for "no message" in a request byte; it lies outside the keys 0..31 that the options
// accept.
constexpr uint8_t kNoMessageByte = 255;

const char* const kMemoryOnly =
    "The server keeps the change in memory only: ACDConfig.mdb is not changed, and the server's next start "
    "reads the configuration database again.";

// The figure codes as language 1 names them, by index; 15 shows nothing.
const char* const kFigureNames[16] = {"ID", "IH", "AD", "AH", "OD", "OH", "SD", "SH",
                                      "AO", "AI", "AA", "AN", "AL", "QL", "QT", "none"};
const char* const kFigureHelp =
    "ID IH calls offered today/this hour, AD AH abandoned, OD OH outgoing, SD SH service %, AO AI agents "
    "on outgoing/incoming calls, AA available, AN not ready, AL signed in, QL calls waiting, QT oldest wait; "
    "or 0..14, and none (15)";

// Turns a figure code or its number into an index of kFigureNames, in either case of letters and
// with or without one pair of parentheses. "(ql)" becomes "QL" and gives 13; "()" becomes empty
// and gives nothing.
std::optional<int32_t> FigureOf(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!text.empty() && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    for (int i = 0; i < 16; ++i) {
        std::string name = kFigureNames[i];
        // The table holds "none" in small letters, so the names are raised to capitals as well as
        // the input.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (text == name) return i;
    }
    // At most two digits reach stoi, so it can neither throw nor overflow. "07" gives 7, while
    // "16" is a number but no figure and falls through to nullopt.
    if (!text.empty() && text.size() <= 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
        (text.size() == 1 || std::isdigit(static_cast<unsigned char>(text[1])))) {
        int v = std::stoi(text);
        if (v <= 15) return v;
    }
    return std::nullopt;
}

// The code that builds requests dereferences FigureOf without a test, so each option that takes a
// figure needs this check.
CLI::Validator FigureName() {
    return CLI::Validator([](std::string& t) -> std::string { return FigureOf(t) ? "" : "not a figure code: " + t; },
                          "FIGURE");
}

// Days: 0..6 Sunday..Saturday, 7 Monday to Friday, 8 Monday to Saturday, 9 every day.
const char* const kDayNames[10] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat", "weekdays", "mon-sat", "daily"};
// Takes a name in either case of letters or a single digit. The digit is compared as text, so "7"
// means weekdays but "07" is refused, unlike in FigureOf.
std::optional<int32_t> DayOf(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 10; ++i)
        if (text == kDayNames[i] || text == std::to_string(i)) return i;
    return std::nullopt;
}

// HH:MM, 00:00 to 23:59.
bool TimeOf(const std::string& text, int& hour, int& minute) {
    unsigned h = 0, m = 0;
    // Catches anything after the minutes: "12:345" reads as 12, 34 and a tail of '5', which makes
    // three conversions instead of two and is refused. "9:05" is accepted. The outputs are written
    // only on success.
    char tail = 0;
    if (std::sscanf(text.c_str(), "%2u:%2u%c", &h, &m, &tail) != 2 || h > 23 || m > 59) return false;
    hour = static_cast<int>(h);
    minute = static_cast<int>(m);
    return true;
}

// The comparisons of an alarm: it holds while the value is equal to, at most, or at least the threshold.
std::optional<int32_t> ComparisonOf(const std::string& text) {
    // The numbers are those AlarmBody sends. The --when option lists the same six spellings, and a
    // spelling added there but not here would leave AlarmBody dereferencing an empty optional.
    if (text == "eq" || text == "=") return 0;
    if (text == "le" || text == "<=") return 1;
    if (text == "ge" || text == ">=") return 2;
    return std::nullopt;
}

// One object is shared by all the subcommands below, so a field such as key or message means
// whatever the chosen subcommand makes of it. The initial values are also the defaults the help
// shows for options that capture them.
struct WallboardOpts {
    std::shared_ptr<GlobalOptions> global;
    int key = 0;
    std::string text;
    int group = 0;
    bool groupGiven = false;
    // Board setting.
    int slot = 0;
    int type = 1;
    std::string address;
    std::string title;
    bool summary = false, buzzer = false, off = false;
    std::vector<std::string> figures;
    // Schedules and alarms.
    std::string at;
    std::string day = "daily";
    // Negative means no message was given; it becomes kNoMessageByte in the request and, for
    // schedules, null in the JSON.
    int message = -1;
    std::string figure = "QL";
    std::string when = "ge";
    int threshold = 0;
};

// What the server's default figures are for a type, so that a setting without --figures keeps
// the board's usual figures.
std::vector<int32_t> TypeFigures(int type) {
    // The numbers are indexes of kFigureNames: types 3 and 4 get QL and AH, types 5 and 6 add IH,
    // and type 2 gets IH, OH and AH. The remaining types get all six places: QL, AH, IH, QT, SH
    // and OH.
    if (type == 3 || type == 4) return {13, 3};
    if (type == 5 || type == 6) return {13, 3, 1};
    if (type == 2) return {1, 5, 3};
    return {13, 3, 1, 14, 7, 5};
}

// Builds the fixed 79 bytes of the board request and hands back the figures it settled on, so that
// the caller can report them by name. The layout is slot, group, title at 2, address at 20, type
// and four flags at 50 to 54, then six 32-bit figures from 55: 55 + 6 * 4 = 79.
Bytes UpdateBody(const WallboardOpts& o, std::vector<int32_t>& figures) {
    Bytes b(79, 0);
    b[0] = static_cast<uint8_t>(o.slot);
    b[1] = static_cast<uint8_t>(o.group);
    PutText(b, 2, o.title);
    // Only switching off may go without an address, and then this placeholder fills the field.
    PutText(b, 20, o.off && o.address.empty() ? "0.0.0.0" : o.address);
    // A board that is switched off is sent as type 0 and inactive, whatever --type says.
    b[50] = static_cast<uint8_t>(o.off ? 0 : o.type);
    b[51] = o.off ? 0 : 1;
    // The flag follows from the text: a title that is not empty turns it on, so there is no
    // separate option for it.
    b[52] = o.title.empty() ? 0 : 1;
    b[53] = o.summary ? 1 : 0;
    b[54] = o.buzzer ? 1 : 0;
    figures = TypeFigures(o.type);
    // Figures that are given replace the type's defaults as a whole; they are not merged. With
    // "--figures QL,AH" the request holds 13, 3, 15, 15, 15, 15, even for a type that has six
    // defaults.
    if (!o.figures.empty()) {
        figures.clear();
        for (const std::string& f : o.figures) figures.push_back(*FigureOf(f));
    }
    // Fills the unused places with 15, which shows nothing. The loop below and the JSON names rely
    // on there being exactly six entries, each from 0 to 15.
    figures.resize(6, 15);
    // The figures start at 55, 59, 63, 67, 71 and 75, so the last one ends on the final byte of
    // the body.
    for (int i = 0; i < 6; ++i) PutU32(b.data() + 55 + 4 * i, static_cast<uint32_t>(figures[i]));
    return b;
}

void RunWallboardSet(WallboardOpts& o) {
    // The address is needed only without --off, which a plain required() on the option cannot
    // express, so it is tested here, before the service is contacted.
    if (!o.off && o.address.empty()) throw CLI::RequiredError("--address");
    std::vector<int32_t> figures;
    Bytes body = UpdateBody(o, figures);
    json names = json::array();
    for (int32_t f : figures) names.push_back(kFigureNames[f]);
    const std::string done = o.off ? "Board in slot " + std::to_string(o.slot) + " switched off"
                                   : "Board in slot " + std::to_string(o.slot) + " (board " + std::to_string(o.slot + 1) +
                                         "): type " + std::to_string(o.type) + ", group " + std::to_string(o.group) +
                                         " at " + o.address;
    AskAndReport(*o.global, RequestId::UpdateWallBoard, body, done, "",
                 {{"slot", o.slot}, {"active", !o.off}, {"type", o.type}, {"group", o.group}, {"figures", names}});
}

// The body of a message request: one key byte, the text and its NUL. PutText does the growing, so
// key 5 with "HI" gives the four bytes 5, 'H', 'I', 0.
Bytes KeyText(int key, const std::string& text) {
    Bytes b{static_cast<uint8_t>(key)};
    PutText(b, 1, text);
    return b;
}

uint8_t MessageByte(int message) { return message < 0 ? kNoMessageByte : static_cast<uint8_t>(message); }

// Twelve bytes: message, group, hour and minute as single bytes, then the key and the day as
// 32-bit numbers at 4 and 8. The edit command has no --group, so its group byte stays at the
// default 0.
Bytes ScheduleBody(const WallboardOpts& o, int hour, int minute, int32_t day) {
    Bytes b(12, 0);
    b[0] = MessageByte(o.message);
    b[1] = static_cast<uint8_t>(o.group);
    b[2] = static_cast<uint8_t>(hour);
    b[3] = static_cast<uint8_t>(minute);
    PutU32(b.data() + 4, static_cast<uint32_t>(o.key));
    PutU32(b.data() + 8, static_cast<uint32_t>(day));
    return b;
}

void RunSchedule(WallboardOpts& o, RequestId id) {
    int hour = 0, minute = 0;
    // The option has no validator of its own, so a bad time is refused here, before any connection
    // is made.
    if (!TimeOf(o.at, hour, minute)) throw CLI::ValidationError("--at", "not a time of day HH:MM: " + o.at);
    // Holds a value because the option's validator accepts only what DayOf understands, and the
    // default "daily" is one of its names.
    const int32_t day = *DayOf(o.day);
    char when[8];
    std::snprintf(when, sizeof when, "%02d:%02d", hour, minute);
    // The request ID alone tells adding from changing; the body has the same form for both. Only
    // the wording and the reason given for a refusal differ, and the group is named only when
    // adding.
    const bool create = id == RequestId::WallBoardCreateSchedule;
    const std::string done = "Schedule " + std::to_string(o.key) + (create ? " added" : " changed") + ": " + when +
                             " " + kDayNames[day] +
                             (o.message < 0 ? ", no message" : ", message " + std::to_string(o.message)) +
                             (create ? " to the boards of group " + std::to_string(o.group) : "");
    AskAndReport(*o.global, id, ScheduleBody(o, hour, minute, day), done,
                 create ? "the server holds 33 schedules already" : "",
                 {{"key", o.key}, {"time", when}, {"day", day}, {"message", o.message < 0 ? json() : json(o.message)}});
}

// Eighteen bytes, with the group before the message, the reverse of ScheduleBody. The comparison,
// threshold, key and figure follow as 32-bit numbers at 2, 6, 10 and 14. Alarm 4 on group 3 with
// threshold 20 and the other defaults is 3, 255, then 2 (ge), 20, 4 and 13 (QL).
Bytes AlarmBody(const WallboardOpts& o) {
    Bytes b(18, 0);
    b[0] = static_cast<uint8_t>(o.group);
    b[1] = MessageByte(o.message);
    PutU32(b.data() + 2, static_cast<uint32_t>(*ComparisonOf(o.when)));
    PutU32(b.data() + 6, static_cast<uint32_t>(o.threshold));
    PutU32(b.data() + 10, static_cast<uint32_t>(o.key));
    PutU32(b.data() + 14, static_cast<uint32_t>(*FigureOf(o.figure)));
    return b;
}

// Reports the figure by its name in the table, so "--figure 13" and "--figure (ql)" both read QL
// in the output.
void RunAlarm(WallboardOpts& o, RequestId id) {
    const bool add = id == RequestId::WallBoardAddAlarm;
    const int32_t figure = *FigureOf(o.figure);
    const std::string done = "Alarm " + std::to_string(o.key) + (add ? " added" : " changed") + ": " +
                             kFigureNames[figure] + " " + o.when + " " + std::to_string(o.threshold) +
                             (o.message < 0 ? ", the figure blinks" : ", message " + std::to_string(o.message) + " scrolls");
    // An added alarm and a changed one are refused for different reasons, so the text for a
    // failure depends on the request.
    AskAndReport(*o.global, id, AlarmBody(o), done,
                 add ? "the server holds 33 alarms already" : "no alarm has the key " + std::to_string(o.key),
                 {{"key", o.key}, {"figure", kFigureNames[figure]}, {"threshold", o.threshold}});
}

}  // namespace

// Declares the four command groups and ties each subcommand to the function that builds its
// request. Parsing first writes the options into the shared WallboardOpts, then the callback of
// the chosen subcommand reads them. The callbacks hold the shared pointer, which keeps the options
// alive after this function returns.
void AddWallboardCommands(CLI::App& app, std::shared_ptr<GlobalOptions> global) {
    auto o = std::make_shared<WallboardOpts>();
    o->global = std::move(global);
    auto sub = [o](CLI::App* parent, const char* name, const std::string& help, std::function<void(WallboardOpts&)> run) {
        CLI::App* c = parent->add_subcommand(name, help);
        // An option this subcommand does not know is passed up to its parent, so options defined
        // higher up can also be written after the subcommand's name.
        c->fallthrough();
        c->footer(kMemoryOnly);
        c->callback([o, run = std::move(run)] { run(*o); });
        return c;
    };
    // These ranges are what makes the casts to a single byte lossless in the request bodies.
    // Schedule and alarm keys travel as 32-bit numbers, message keys as one byte.
    const CLI::Range anyGroup(0, 50), messageKey(0, 31), key(0, 127);

    CLI::App* wb = app.add_subcommand("wallboard", "Set up a wallboard (ID 24); in the server's memory only");
    // Exactly one subcommand must follow, so the name of the group alone is an error.
    wb->require_subcommand(1);
    wb->fallthrough();
    wb->footer(kMemoryOnly);
    CLI::App* set = sub(wb, "set", "Set up the board in SLOT: type, group, address, title, figures (ID 24)", RunWallboardSet);
    set->add_option("SLOT", o->slot, "Slot 0..15 (board number 1..16 less one)")->required()->check(CLI::Range(0, 15));
    set->add_option("--type", o->type,
                    "Board type 1..10: 1, 4, 6, 8, 10 two-line boards, 2, 3, 5, 7, 9 one-line boards")
        ->capture_default_str()
        ->check(CLI::Range(1, 10));
    set->add_option("--group", o->group, "Group shown, 0..50; 0 the whole system")->capture_default_str()->check(anyGroup);
    // Both checks must pass; the length limit keeps the text clear of the type byte that follows
    // the address field.
    set->add_option("--address", o->address, "The board's IPv4 address")->check(CLI::ValidIPV4 & MaxChars(kAddressChars));
    set->add_option("--title", o->title, "A title above three figures (types 1 and 7 to 10), at most 16 characters")
        ->check(MaxChars(kTitleChars));
    // The delimiter lets one argument carry several codes, as in "--figures QL,AH,IH". The check
    // runs on each code, and the limit of six matches the places in the request.
    set->add_option("--figures", o->figures, std::string("Up to six figures, in board order: ") + kFigureHelp)
        ->delimiter(',')
        ->expected(1, 6)
        ->check(FigureName());
    set->add_flag("--summary", o->summary, "Show the summary screens every hour and when the group signs out");
    set->add_flag("--buzzer", o->buzzer, "Sound the buzzer with titles, messages and new alarms");
    set->add_flag("--off", o->off, "Switch the board off (no address needed)");

    CLI::App* msg = app.add_subcommand("message", "Store and send wallboard messages (IDs 25-29); in memory only");
    msg->require_subcommand(1);
    msg->fallthrough();
    msg->footer(kMemoryOnly);
    const std::string textHelp =
        "Message text, at most 79 characters; figure codes such as (QL) show the board's live value";
    // The add and edit subcommands send the same body and differ in the request ID and in the
    // reason shown for a refusal.
    CLI::App* add = sub(msg, "add", "Store a message under KEY, replacing what is there (ID 25)", [](WallboardOpts& x) {
        AskAndReport(*x.global, RequestId::AddWallBoardMsg, KeyText(x.key, x.text),
                     "Message " + std::to_string(x.key) + " stored", "an empty text cannot replace a stored message",
                     {{"key", x.key}});
    });
    add->add_option("KEY", o->key, "Message key 0..31")->required()->check(messageKey);
    add->add_option("TEXT", o->text, textHelp)->required()->check(MaxChars(kMessageChars));
    CLI::App* edit = sub(msg, "edit", "Change the text of the message under KEY (ID 27)", [](WallboardOpts& x) {
        AskAndReport(*x.global, RequestId::EditWallBoardMsg, KeyText(x.key, x.text),
                     "Message " + std::to_string(x.key) + " changed", "no message is stored under that key",
                     {{"key", x.key}});
    });
    edit->add_option("KEY", o->key, "Message key 0..31")->required()->check(messageKey);
    edit->add_option("TEXT", o->text, textHelp)->required()->check(MaxChars(kMessageChars));
    CLI::App* del = sub(msg, "delete", "Delete the message under KEY (ID 26)", [](WallboardOpts& x) {
        // A message is deleted by a one-byte key, whereas deleting a schedule or an alarm takes a
        // four-byte key.
        AskAndReport(*x.global, RequestId::DeleteWallBoardMsg, Bytes{static_cast<uint8_t>(x.key)},
                     "Message " + std::to_string(x.key) + " deleted",
                     "the message is in use (a schedule or an alarm names it, or it was loaded from the configuration)",
                     {{"key", x.key}});
    });
    del->add_option("KEY", o->key, "Message key 0..31")->required()->check(messageKey);
    // The empty function is only a placeholder: the real callback needs the --group option, which
    // does not exist until the subcommand does, and is set further down.
    CLI::App* send = sub(msg, "send", "Show the message under KEY on every board, or on the boards of --group (IDs 28, 29)",
                         [](WallboardOpts&) {});
    send->add_option("KEY", o->key, "Message key 0..31")->required()->check(messageKey);
    CLI::Option* sendGroup = send->add_option("--group", o->group, "Only the boards of this group, 0..50")->check(anyGroup);
    // Replaces the placeholder callback. It captures the option itself as well as the values, to
    // learn whether --group was written.
    send->callback([o, sendGroup] {
        // The value cannot answer this, because 0 is both the default and a valid group: "--group
        // 0" sends to group 0, while leaving the option out sends to every board.
        const bool toGroup = sendGroup->count() > 0;
        const std::string where = toGroup ? "the boards of group " + std::to_string(o->group) : "every board";
        // The request for a group carries two bytes, key and group; the one for every board
        // carries the key alone.
        AskAndReport(*o->global, toGroup ? RequestId::SendMsg : RequestId::SendAll,
                     toGroup ? Bytes{static_cast<uint8_t>(o->key), static_cast<uint8_t>(o->group)}
                             : Bytes{static_cast<uint8_t>(o->key)},
                     "Message " + std::to_string(o->key) + " sent to " + where,
                     "no message is stored under that key, or no board (of that group) is set up",
                     {{"key", o->key}, {"group", toGroup ? json(o->group) : json()}});
    });

    CLI::App* sch = app.add_subcommand("schedule", "Messages sent at a time of day (IDs 30-32); in memory only");
    sch->require_subcommand(1);
    sch->fallthrough();
    sch->footer(kMemoryOnly);
    const std::string dayHelp = "sun, mon, ... sat, weekdays (Monday to Friday), mon-sat, daily; or 0..9";
    auto dayCheck = CLI::Validator(
        [](std::string& t) -> std::string { return DayOf(t) ? "" : "not a day: " + t; }, "DAY");
    // The add and edit subcommands share their options and differ in the request ID, the help and
    // --group, so one loop declares both. The lambda takes create by value because it runs long
    // after the loop has ended.
    for (bool create : {true, false}) {
        CLI::App* c = sub(sch, create ? "add" : "edit",
                          create ? "Add schedule KEY: send --message to the boards of --group at --at on --day (ID 30)"
                                 : "Change the time, day and message of schedule KEY (ID 32)",
                          [create](WallboardOpts& x) {
                              RunSchedule(x, create ? RequestId::WallBoardCreateSchedule : RequestId::WallBoardEditSchedule);
                          });
        c->add_option("KEY", o->key, "Schedule key 0..127")->required()->check(key);
        c->add_option("--at", o->at, "Time of day HH:MM")->required();
        // The default holds for edit as well: a change without --day is sent as daily (9), and one
        // without --message as 255.
        c->add_option("--day", o->day, dayHelp)->capture_default_str()->check(dayCheck);
        c->add_option("--message", o->message, "Message key 0..31; none when left out")->check(messageKey);
        if (create) c->add_option("--group", o->group, "Group whose boards show it, 0..50")->capture_default_str()->check(anyGroup);
    }
    CLI::App* sd = sub(sch, "delete", "Delete schedule KEY (ID 31)", [](WallboardOpts& x) {
        // The key is the whole body here, as a 32-bit number.
        Bytes b(4, 0);
        PutU32(b.data(), static_cast<uint32_t>(x.key));
        AskAndReport(*x.global, RequestId::WallBoardDeleteSchedule, b, "Schedule " + std::to_string(x.key) + " deleted",
                     "", {{"key", x.key}});
    });
    sd->add_option("KEY", o->key, "Schedule key 0..127")->required()->check(key);

    CLI::App* al = app.add_subcommand("alarm", "Alarms on a group's figure (IDs 33-35); in memory only");
    al->require_subcommand(1);
    al->fallthrough();
    al->footer(kMemoryOnly);
    for (bool create : {true, false}) {
        CLI::App* c = sub(al, create ? "add" : "edit",
                          create ? "Add alarm KEY on --figure of --group: the figure blinks, or --message scrolls, "
                                   "while it holds (ID 33)"
                                 : "Change the figure, comparison, threshold and message of alarm KEY (ID 35)",
                          [create](WallboardOpts& x) {
                              RunAlarm(x, create ? RequestId::WallBoardAddAlarm : RequestId::WallBoardEditAlarm);
                          });
        c->add_option("KEY", o->key, "Alarm key 0..127")->required()->check(key);
        c->add_option("--figure", o->figure, kFigureHelp)->capture_default_str()->check(FigureName());
        // The texts accepted here must all be known to ComparisonOf.
        c->add_option("--when", o->when, "ge: holds at or above the threshold, le: at or below, eq: equal")
            ->capture_default_str()
            ->check(CLI::IsMember({"ge", "le", "eq", ">=", "<=", "="}));
        // The upper limit is the largest value the int field holds, and the lower one keeps the
        // cast to unsigned from changing the value.
        c->add_option("--threshold", o->threshold, "Threshold, 0 or more")->required()->check(CLI::Range(0, INT32_MAX));
        c->add_option("--message", o->message, "Message key 0..31 to scroll on two-line boards; none: the figure blinks")
            ->check(messageKey);
        // Only a new alarm is given a group; an edit sends the default 0 in that byte.
        if (create) c->add_option("--group", o->group, "Group 0..50; 0 the whole system")->capture_default_str()->check(anyGroup);
    }
    CLI::App* ad = sub(al, "delete", "Delete alarm KEY (ID 34)", [](WallboardOpts& x) {
        Bytes b(4, 0);
        PutU32(b.data(), static_cast<uint32_t>(x.key));
        AskAndReport(*x.global, RequestId::WallBoardDeleteAlarm, b, "Alarm " + std::to_string(x.key) + " deleted",
                     "no alarm has that key", {{"key", x.key}});
    });
    ad->add_option("KEY", o->key, "Alarm key 0..127")->required()->check(key);
}

}  // namespace mox::ctl
