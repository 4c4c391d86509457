/*
 * Decides what a board shows next and sends it. TickStep visits one slot per call,
 * RefreshWallboard honours the hold and moves the next pending entry into current, and BuildScreen
 * picks the screen by the entry's category. A result of kScreenSent finishes the entry; other
 * results keep it in current for another try. The last template and values are remembered per
 * board, so that unchanged figures are not sent again. The board stays locked through the whole
 * step.
 */
#include "wallboard/refresh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/text.h"
#include "wallboard/figure_codes.h"
#include "wallboard/screens.h"

namespace mox {
namespace {

// Seconds a board keeps a message or a summary screen before the next refresh.
constexpr int kMessageHold = 3;
constexpr int kSummaryHold = 4;

// Not a screen result: the live state could not be read, so the entry stays and is retried.
constexpr int kFiguresUnavailable = -4;

bool UsableAddress(std::string_view a) {
    if (a.size() < 7) return false;
    static constexpr std::string_view kNone = "0.0.0.0";
    return !(a.size() == kNone.size() && std::equal(a.begin(), a.end(), kNone.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == y;
    }));
}

int FigureIndex(int32_t f) { return f < 0 || f > kFigureNone ? kFigureNone : f; }

// The template is cut to kScreenTextLength for the comparison because the stored copy is held to
// that length. An emptied lastScreen matches no template with text in it, which is how other code
// here forces a resend.
bool SameLast(const WallboardDisplayState& d, const std::string& tmpl, const int32_t* values, int n) {
    if (std::string_view(d.lastScreen) != std::string_view(tmpl).substr(0, kScreenTextLength)) return false;
    return std::equal(values, values + n, d.lastValues.begin());
}

// Called before the send. If the send then fails, BuildScreen empties lastScreen, so a screen that
// never arrived is not taken for the one on display.
void StoreLast(WallboardDisplayState& d, const std::string& tmpl, const int32_t* values, int n) {
    SetText(d.lastScreen, tmpl);
    std::copy(values, values + n, d.lastValues.begin());
}

// The message's text with each figure code turned into its value: a code's four characters
// become a number field of the figure's width and a space, the fields filled in text order
// with the values in slot order.
std::optional<std::string> ExpandMessage(Wallboards& wb, int group, const WallboardMessage& m, int language) {
    std::string t(TextOf(m.text));
    t += ' ';
    struct Field {
        size_t at;
        int width;
    };
    std::vector<Field> fields;
    std::vector<int32_t> values;
    for (int32_t slot : m.figureSlots) {
        if (slot < 0 || slot >= kFigureCodes) continue;
        std::string_view code = FigureCodeString(language, slot);
        // Finds the first occurrence still in the text. Since a found code is overwritten with
        // blanks, a slot listed twice finds its second occurrence the next time.
        size_t at = t.find(code);
        if (at == std::string::npos) {
            values.push_back(0);
            continue;
        }
        std::optional<int32_t> v = ReadFigure(wb.live, group, slot, false);
        // One unreadable figure gives up the whole message, so no half-filled text is sent.
        if (!v) return std::nullopt;
        values.push_back(*v);
        int width = FigureWidth(slot);
        // "(ID)" with width 4 becomes five blanks and the text grows by one; a figure of width 2
        // leaves three blanks and the text shrinks by one.
        t.replace(at, code.size(), static_cast<size_t>(width + 1), ' ');
        for (Field& f : fields)
            if (f.at > at) f.at = f.at + static_cast<size_t>(width + 1) - code.size();
        fields.push_back({at, width});
    }
    // The codes were found in slot order, which need not be their order in the text.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.at < b.at; });
    // Fill from the last field back, so that a wider number shifts nothing still to be filled.
    for (size_t i = fields.size(); i-- > 0;) {
        char buf[24];
        // Right-aligned with leading blanks: 37 in a field of width 4 gives two blanks and then
        // 37.
        std::snprintf(buf, sizeof buf, "%*d", fields[i].width, i < values.size() ? values[i] : 0);
        t.replace(fields[i].at, static_cast<size_t>(fields[i].width), buf);
    }
    return t;
}

int MessageScreen(Wallboards& wb, LockedBoard& b, int& changed) {
    WallboardRecord& r = b.record();
    WallboardDisplayState& d = *r.display;
    if (r.displayClass != kClassTwoLine) return kScreenSent;   // a one-line board shows no messages
    int key = d.current.key;
    std::optional<WallboardMessage> message;
    int language;
    {
        std::lock_guard lock(wb.lists.lock);
        // The message is copied, so the lists lock is free again before the live state is read and
        // the board is sent to. An edit made meanwhile does not touch this copy.
        if (key >= 0 && key < kMessageSlots) message = wb.lists.messages[key];
        language = wb.language.load();
    }
    if (!message) return kScreenSent;   // deleted since it was queued: the entry ends
    std::optional<std::string> text = ExpandMessage(wb, r.group, *message, language);
    if (!text) return kFiguresUnavailable;
    changed = 1;
    return ScrollMessage(wb, b, *text, r.buzzer == 1);
}

int SummaryScreen(Wallboards& wb, LockedBoard& b, int32_t titleFlags, int& changed) {
    WallboardRecord& r = b.record();
    WallboardDisplayState& d = *r.display;
    int key = d.current.key;
    // The pair table has four rows; a key beyond it (boards of types 3 and 4 queue keys 4 to 7)
    // shows nothing and holds nothing, so the series goes straight on.
    if (key < 0 || key >= kSummaryPairs) {
        d.hold = 0;
        return kScreenSent;
    }
    const SummaryPair pair = kSummaryPairTable[key];
    // The flag picks the previous-hour field for the hour figure and has no effect on the day
    // figure. Key 0 uses the pair {1, 0}, so it reads inCallPrevHour and inCallDay.
    std::optional<int32_t> hour = ReadFigure(wb.live, r.group, pair.hourFigure, true);
    std::optional<int32_t> day = ReadFigure(wb.live, r.group, pair.dayFigure, true);
    if (!hour || !day) return kFiguresUnavailable;
    int language = wb.language.load();
    std::string hl = FigureLetters(language, pair.hourFigure), dl = FigureLetters(language, pair.dayFigure);
    // On a two-line board the title flags, which may carry the buzzer, go with the first pair
    // only; the following screens do not receive them.
    Screen s = r.displayClass == kClassOneLine ? OneLineSummaryScreen(key == 0, titleFlags, hl, *hour, dl, *day)
               : key == 0                      ? FirstSummaryScreen(language, titleFlags, hl, *hour, dl, *day)
                                               : FollowingSummaryScreen(hl, *hour, dl, *day);
    changed = 1;
    return FormatScreen(wb, b, s);
}

int FiguresScreen(Wallboards& wb, LockedBoard& b, int& changed) {
    WallboardRecord& r = b.record();
    WallboardDisplayState& d = *r.display;
    const bool oneLine = r.displayClass == kClassOneLine;
    // With one line or a title there are three figures, and the rest of values stays 0 and is not
    // compared.
    const int n = oneLine || r.titleOn ? 3 : kFigurePositions;
    int32_t values[kFigurePositions] = {};
    // All values are read before the attribute loop changes anything. If a read fails, the alarm
    // highlights are still unspent for the retry.
    for (int i = 0; i < n; ++i) {
        std::optional<int32_t> v = ReadFigure(wb.live, r.group, FigureIndex(r.figures[i]), false);
        if (!v) return kFiguresUnavailable;
        values[i] = *v;
    }
    int language = wb.language.load();
    std::array<std::string, 6> letters;
    std::array<int32_t, 6> attributes{};
    for (int i = 0; i < n; ++i) {
        letters[i] = FigureLetters(language, FigureIndex(r.figures[i]));
        // A reference into the board's state, so the change to blinking below lasts beyond this
        // refresh.
        uint8_t& a = d.figureAttributes[i];
        if (a == kAttributeNormal) {
            attributes[i] = oneLine ? kAttrRed : kAttrYellow;
        } else {
            // An alarm's highlight is shown once as set (with the buzzer), then blinks.
            attributes[i] = a;
            a = kAttrBlinkRed;
        }
    }
    auto first3 = [](const auto& six) { return std::array{six[0], six[1], six[2]}; };
    Screen s;
    if (oneLine) {
        s = OneLineFiguresScreen(first3(letters), first3(attributes), {values[0], values[1], values[2]});
    } else if (r.titleOn) {
        s = TitledFiguresScreen(TextOf(r.title), first3(letters), first3(attributes), {values[0], values[1], values[2]});
    } else {
        // The qualifier is needed: the function of the same name in the unnamed namespace would
        // otherwise hide the screen builder.
        s = mox::FiguresScreen(letters, attributes,
                               {values[0], values[1], values[2], values[3], values[4], values[5]});
    }
    // Counts as sent although nothing goes out; changed stays 0, which is how the caller tells the
    // two apart.
    if (SameLast(d, s.tmpl, values, n)) return kScreenSent;
    StoreLast(d, s.tmpl, values, n);
    changed = 1;
    return FormatScreen(wb, b, s);
}

int SignedOutScreen(Wallboards& wb, LockedBoard& b, std::time_t now, int& changed) {
    WallboardRecord& r = b.record();
    WallboardDisplayState& d = *r.display;
    std::optional<std::string> name = ReadGroupName(wb.live, r.group);
    if (!name) return kFiguresUnavailable;
    if (r.displayClass == kClassOneLine) {
        Screen s = OneLineSignedOutScreen(*name);
        // The group number is the one value compared here, so this screen is not repeated as the
        // time passes.
        if (SameLast(d, s.tmpl, &r.group, 1)) return kScreenSent;
        StoreLast(d, s.tmpl, &r.group, 1);
        changed = 1;
        return FormatScreen(wb, b, s);
    }
    std::tm tm = LocalTm(now);
    Screen s = mox::SignedOutScreen(wb.language.load(), *name, tm.tm_hour, tm.tm_min);
    // Hour and minute are part of the comparison, so the two-line screen goes out again when the
    // minute changes.
    const int32_t values[3] = {r.group, tm.tm_min, tm.tm_hour};
    if (SameLast(d, s.tmpl, values, 3)) return kScreenSent;
    StoreLast(d, s.tmpl, values, 3);
    changed = 1;
    return FormatScreen(wb, b, s);
}

}  // namespace

// Returns 1 when a screen went out, 0 when nothing changed, the board is inactive or the send
// failed, and -1 when the record has no display state or no usable address. The caller must hold
// the board lock, which the LockedBoard argument stands for.
int BuildScreen(Wallboards& wb, LockedBoard& b) {
    WallboardRecord& r = b.record();
    if (r.displayClass == kClassInactive) return 0;
    if (!r.display) return -1;
    if (!UsableAddress(TextOf(r.address))) return -1;
    // The exchange takes the pending language and clears it in one step, so a single caller
    // applies it even when several boards are refreshed at once. It comes first so that this
    // screen already uses the new language.
    if (int lang = wb.pendingLanguage.exchange(0); lang != 0) ApplyLanguage(wb, lang);

    WallboardDisplayState& d = *r.display;
    const std::time_t now = wb.clock.NowSeconds();
    const int32_t titleFlags = r.buzzer == 1 ? kAttrBuzzer : kCursorRow1;
    int changed = 0;
    int result;
    switch (d.current.category) {
        case kCategoryBroadcast:
        case kCategoryAlarm:
        case kCategoryScheduled:
            // Set before the screen is built, because SummaryScreen may set the hold back to 0. It
            // also stands after a failure, so a message that could not be sent is tried again
            // after 3 seconds.
            d.hold = kMessageHold;
            d.holdStart = now;
            result = MessageScreen(wb, b, changed);
            // The message has replaced the figures on the board, so the next normal screen must go
            // out even if its values are unchanged.
            d.lastScreen[0] = '\0';
            break;
        case kCategorySummary:
            d.hold = kSummaryHold;
            d.holdStart = now;
            result = SummaryScreen(wb, b, titleFlags, changed);
            d.lastScreen[0] = '\0';
            break;
        default: {
            // Without a hold the figures are compared again on the next visit to this slot.
            d.hold = 0;
            std::optional<bool> staffed = ReadGroupStaffed(wb.live, r.group);
            if (!staffed) result = kFiguresUnavailable;
            else if (*staffed) result = FiguresScreen(wb, b, changed);
            else result = SignedOutScreen(wb, b, now, changed);
            break;
        }
    }
    if (result == kScreenSent) {
        // Marks the entry as finished; RefreshWallboard takes a new one from the queue only in
        // this state.
        d.current.category = kCategoryNormal;
        return changed;
    }
    // The category is left alone, so the same entry is built again on a later refresh.
    d.lastScreen[0] = '\0';
    return 0;
}

int RefreshWallboard(Wallboards& wb, int slot) {
    if (!ValidSlot(slot)) return 0;
    LockedBoard b(wb.table, slot);
    WallboardDisplayState* d = b.record().display.get();
    if (!d) return 0;
    const std::time_t now = wb.clock.NowSeconds();
    // A clock set back ends the hold.
    if (d->hold != 0 && now >= d->holdStart && now - d->holdStart < d->hold) return 0;
    if (d->pendingCount < 1) {
        d->pendingCount = 0;
    } else if (d->current.category == kCategoryNormal) {
        d->current = d->pending[0];
        --d->pendingCount;
        // The remaining entries move down one place and the places behind them are blanked: with a
        // count of 3, entries 1 and 2 become 0 and 1, and the rest are reset.
        for (int i = 0; i + 1 < kDisplayQueueSize; ++i) d->pending[i] = d->pending[i + 1];
        for (int i = d->pendingCount; i < kDisplayQueueSize; ++i) d->pending[i] = DisplayEntry{};
    }
    return BuildScreen(wb, b);
}

// Returns 0 after a screen went out and 10 in all other cases, errors included. The caller keeps
// slotCounter between calls, and it returns to 0 after the last slot.
int TickStep(Wallboards& wb, int& slotCounter) {
    int slot = slotCounter++;
    int r = RefreshWallboard(wb, slot);
    slotCounter %= kWallboardSlots;
    return r == 1 ? 0 : 10;
}

}  // namespace mox
