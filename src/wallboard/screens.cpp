/*
 * Turns templates and their arguments into the text a board shows, and sends it. The catalogue
 * functions only build a Screen, pairing each template item with one argument in order.
 * FormatScreen refuses empty templates and busy boards, fills the others through FillTemplate and
 * passes the text to SendScreen, which packs it, records it as shown and hands it over.
 * ScrollMessage takes the same path and then opens the board's busy window, which makes later
 * FormatScreen calls for that board refuse until it ends. The busy windows are shared state under
 * their own lock, taken for each check or change.
 */
#include "wallboard/screens.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"
#include "wallboard/figure_codes.h"

namespace mox {
namespace {

// Template items.
const std::string kT = std::string(1, kFieldEscape) + "T";
const std::string kS = std::string(1, kFieldEscape) + "s";
const std::string kZero2 = std::string(1, kFieldEscape) + "02d";
// Gives a numeric item, for example the escape, '5' and 'd' for a width of 5. Only one digit fits,
// and w must not be 0, since '0' selects zero padding in FillTemplate.
std::string Width(int w) { return std::string(1, kFieldEscape) + static_cast<char>('0' + w) + "d"; }

constexpr LanguageTexts kLanguages[5] = {
    {"    SUMMARY", ":Out"},
    {"    SOMMAIRE", ":Desact"},
    {"    RESUMEN", ":Dsactive"},
    {"   RIEPILOGO", ":Usc."},
    {"   UBERSICHT", ":Aus"},
};

// The longest scrolling message the board's two-digit length command can announce.
constexpr size_t kMaxScrollText = 99;

int BoardIndex(int board) { return std::clamp(board, 1, kWallboardSlots) - 1; }

}  // namespace

std::string NumberField(int64_t value, int width) {
    std::string t = std::to_string(value);
    auto spaces = [](int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); };
    // The padding follows the number of digits: in width 5, 7 becomes " 7   ", 42 becomes " 42  "
    // and 123 becomes "123  ".
    if (width >= 3 && width <= 5) {
        if (value <= 9) return " " + t + spaces(width - 2);
        if (value <= 99) return width == 3 ? t + " " : width == 4 ? " " + t + " " : " " + t + "  ";
        if (value <= 999) return width == 3 ? t : width == 4 ? t + " " : t + "  ";
        return width == 5 ? t + " " : t;
    }
    return spaces(width - static_cast<int>(t.size())) + t;
}

std::string FillTemplate(std::string_view tmpl, std::span<const ScreenArg> args) {
    std::string out;
    // The number and text helpers share this position, and an argument of the wrong type is used
    // up as 0 or empty, so the arguments after it keep their places.
    size_t next = 0;
    auto number = [&]() -> int64_t {
        if (next >= args.size()) return 0;
        const ScreenArg& a = args[next++];
        return std::holds_alternative<int32_t>(a) ? std::get<int32_t>(a) : 0;
    };
    auto text = [&]() -> std::string {
        if (next >= args.size()) return {};
        const ScreenArg& a = args[next++];
        return std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : std::string();
    };
    for (size_t i = 0; i < tmpl.size() && out.size() < kMaxScreenText; ++i) {
        char c = tmpl[i];
        if (c != kFieldEscape) {
            out += c;
            continue;
        }
        if (++i >= tmpl.size()) break;   // a lone field escape ends the screen
        char sel = tmpl[i];
        if (sel == '0') {
            int w = i + 1 < tmpl.size() && tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9' ? tmpl[i + 1] - '0' : 0;
            // Leaves i on the letter after the digit, and the loop then steps past it: for "02d",
            // i goes from '0' to 'd', and the number 9 comes out as 09.
            i = std::min(i + 2, tmpl.size());
            char buf[32];
            std::snprintf(buf, sizeof buf, "%0*lld", w, static_cast<long long>(number()));
            out += buf;
        } else if (sel >= '1' && sel <= '9') {
            ++i;   // the character after the width
            out += NumberField(number(), sel - '0');
        } else if (sel == 'd' || sel == 'D') {
            out += std::to_string(number());
        } else if (sel == 's' || sel == 'S') {
            out += text();
        } else if (sel == 't' || sel == 'T') {
            int64_t v = number();
            if (v == kCursorRow1) out += esc::kRow1;
            else if (v == kCursorRow2) out += esc::kRow2;
            else AppendAttributeSequences(out, static_cast<int>(v));
        } else {
            out += sel;
        }
    }
    // The loop tests the length only before each item, so the last item can overshoot the limit.
    if (out.size() > kMaxScreenText) out.resize(kMaxScreenText);
    return out;
}

int FormatScreen(Wallboards& wb, LockedBoard& board, std::string_view tmpl, std::span<const ScreenArg> args) {
    // Tested before the busy window, so an empty template gives kScreenEmpty even on a busy board.
    if (tmpl.empty()) return kScreenEmpty;
    if (IsBoardBusy(wb, board.board())) return kScreenBusy;
    return SendScreen(wb, board, FillTemplate(tmpl, args));
}

int FormatScreen(Wallboards& wb, LockedBoard& board, const Screen& screen) {
    return FormatScreen(wb, board, screen.tmpl, screen.args);
}

int SendScreen(Wallboards& wb, LockedBoard& board, std::string_view text) {
    if (text.size() > kMaxScreenText) text = text.substr(0, kMaxScreenText);
    std::string packet = BuildDisplayPacket(wb.screens.sequence.Next(), text);
    ApplyScreenText(board.record().shown, text);
    DeliverPacket(wb.delivery, wb.table, board.board(), packet);
    return kScreenSent;
}

int ScrollMessage(Wallboards& wb, LockedBoard& board, std::string_view text, bool buzzer) {
    if (text.size() > kMaxScrollText) text = text.substr(0, kMaxScrollText);
    std::string t;
    t += esc::kClear;
    t += esc::kRed;
    t += esc::kScrollMode;
    if (buzzer) t += esc::kBuzzer;
    // The announced length lies between 16 and 99, so two digits hold it. A text of 5 characters
    // is announced as 16 and padded with 11 spaces; one of 42 is announced as 42.
    int n = std::max(static_cast<int>(text.size()), 16);
    t += '\x1b';
    t += '[';
    t += static_cast<char>('0' + n / 10 % 10);
    t += static_cast<char>('0' + n % 10);
    t += 'x';
    t += text;
    if (text.size() < 16) t.append(16 - text.size(), ' ');
    int r = FormatScreen(wb, board, t, {});
    // The window opens only after the send, since FormatScreen would otherwise refuse this very
    // message. For a length of 42 its duration is 22 seconds. A refused message leaves the running
    // window untouched.
    if (r != kScreenBusy) SetBoardBusy(wb, board.board(), 1, n);
    return r;
}

bool IsBoardBusy(Wallboards& wb, int board) {
    std::time_t now = wb.clock.NowSeconds();
    std::lock_guard lock(wb.screens.busyLock);
    BusyWindow& w = wb.screens.busy[BoardIndex(board)];
    if (now < w.start) {
        // The clock was set back: no window can be trusted. They end a second ago, as an
        // ended window does, so that none is taken as open for the rest of this second.
        for (BusyWindow& each : wb.screens.busy) each = BusyWindow{now - 1, 0};
        return false;
    }
    // The last second counts as busy: a window started at 100 with duration 9 holds through 109.
    return now <= w.start + w.duration;
}

void SetBoardBusy(Wallboards& wb, int board, int mode, int length) {
    if (mode < 1) return;
    std::time_t now = wb.clock.NowSeconds();
    std::lock_guard lock(wb.screens.busyLock);
    BusyWindow& w = wb.screens.busy[BoardIndex(board)];
    // Ending sets the start a second back because the check includes the last second; a start of
    // now with duration 0 would still count as busy.
    w = mode == 1 ? BusyWindow{now, length / 2 + 1} : BusyWindow{now - 1, 0};
}

void EndAllBusyWindows(Wallboards& wb) {
    for (int board = 1; board <= kWallboardSlots; ++board) SetBoardBusy(wb, board, 2, 0);
}

const LanguageTexts& LanguageTextsOf(int language) {
    return kLanguages[language >= 2 && language <= 5 ? language - 1 : 0];
}

void ApplyLanguage(Wallboards& wb, int languageNumber) {
    int lang = languageNumber >= 2 && languageNumber <= 5 ? languageNumber : 1;
    // The language and the figures change under one lock, so a thread that holds it does not find
    // the messages half parsed in the old codes.
    std::lock_guard lock(wb.lists.lock);
    wb.language.store(lang);
    for (auto& m : wb.lists.messages)
        if (m) ParseMessageFigures(*m, lang);
}

Screen OneLineFiguresScreen(const std::array<std::string, 3>& l, const std::array<int32_t, 3>& att,
                            const std::array<int32_t, 3>& val) {
    Screen s;
    // Each figure takes three arguments: red for its letters, its own attribute, then its value.
    // With two-letter codes and values that fit, the text is 2+5+2+5+2+4 = 20 characters.
    s.tmpl = kT + kT + l[0] + kT + Width(5) + kT + l[1] + kT + Width(5) + kT + l[2] + kT + Width(4);
    s.args = {kCursorRow1, kAttrRed, att[0], val[0], kAttrRed, att[1], val[1], kAttrRed, att[2], val[2]};
    return s;
}

Screen FiguresScreen(const std::array<std::string, 6>& l, const std::array<int32_t, 6>& att,
                     const std::array<int32_t, 6>& val) {
    Screen s;
    // Each row starts with a cursor item and holds 2+3+2+3+2+4 = 16 characters for two-letter
    // codes and values that fit their fields.
    s.tmpl = kT + kT + l[0] + kT + Width(3) + kT + l[1] + kT + Width(3) + kT + l[2] + kT + Width(4) + kT + kT + l[3] +
             kT + Width(3) + kT + l[4] + kT + Width(3) + kT + l[5] + kT + Width(4);
    s.args = {kCursorRow1, kAttrGreen, att[0], val[0], kAttrGreen, att[1], val[1], kAttrGreen, att[2], val[2],
              kCursorRow2, kAttrGreen, att[3], val[3], kAttrGreen, att[4], val[4], kAttrGreen, att[5], val[5]};
    return s;
}

Screen TitledFiguresScreen(std::string_view title, const std::array<std::string, 3>& l,
                           const std::array<int32_t, 3>& att, const std::array<int32_t, 3>& val) {
    Screen s;
    s.tmpl = kT + kT + kS + kT + kT + kT + l[0] + kT + Width(3) + kT + l[1] + kT + Width(3) + kT + l[2] + kT + Width(4);
    std::string shown(title);
    // A full-length title leaves nothing to erase, but the template still has an item here; a
    // repeated move to row 2 fills it and keeps the later arguments in step. A title of 10
    // characters gets 3 spaces and the erase instead.
    int32_t rest = kCursorRow2;
    if (title.size() < static_cast<size_t>(kTitleLength)) {
        shown = std::string((kTitleLength - title.size()) / 2, ' ') + shown;
        rest = kAttrEraseRow;
    }
    s.args = {kCursorRow1, kAttrGreen, shown, rest, kCursorRow2, kAttrGreen, att[0], val[0],
              kAttrGreen, att[1], val[1], kAttrGreen, att[2], val[2]};
    return s;
}

Screen SignedOutScreen(int language, std::string_view groupName, int hour, int minute) {
    Screen s;
    s.tmpl = kT + kT + kS + LanguageTextsOf(language).signedOut + kT + kT + kT + kZero2 + ":" + kZero2 + kT;
    s.args = {kCursorRow1, kAttrGreen, std::string(groupName), kAttrEraseRow, kCursorRow2, kAttrYellow, hour, minute,
              kAttrEraseRow};
    return s;
}

Screen OneLineSignedOutScreen(std::string_view groupName) {
    Screen s;
    s.tmpl = kT + kT + kS + ":D" + "\x82" + "sact" + kT;
    s.args = {kCursorRow1, kAttrRed, std::string(groupName), kAttrEraseRow};
    return s;
}

Screen FirstSummaryScreen(int language, int32_t titleFlags, std::string_view hl, int32_t hv, std::string_view dl,
                          int32_t dv) {
    Screen s;
    s.tmpl = kT + kT + kT + kT + LanguageTextsOf(language).summaryTitle + kT + kT + std::string(hl) + " " + kT +
             Width(4) + " " + kT + std::string(dl) + " " + kT + Width(4);
    s.args = {kAttrClear, titleFlags, kCursorRow1, kAttrGreen, kCursorRow2, kAttrGreen, kAttrYellow, hv,
              kAttrGreen, kAttrYellow, dv};
    return s;
}

Screen FollowingSummaryScreen(std::string_view hl, int32_t hv, std::string_view dl, int32_t dv) {
    Screen s;
    // Rewrites row 2 alone without a clear, so the title from the first summary screen stays in
    // row 1.
    s.tmpl = kT + kT + std::string(hl) + " " + kT + Width(4) + " " + kT + std::string(dl) + " " + kT + Width(4);
    s.args = {kCursorRow2, kAttrGreen, kAttrYellow, hv, kAttrGreen, kAttrYellow, dv};
    return s;
}

Screen OneLineSummaryScreen(bool first, int32_t titleFlags, std::string_view hl, int32_t hv, std::string_view dl,
                            int32_t dv) {
    Screen s;
    s.tmpl = kT + kT + kT + "SOM. " + std::string(hl) + " " + Width(4) + " " + std::string(dl) + " " + Width(4);
    if (first) s.args = {kAttrClear, titleFlags, kAttrRed, hv, dv};
    else s.args = {kCursorRow1, kCursorRow1, kAttrRed, hv, dv};
    return s;
}

Screen ClearScreen() { return Screen{kT, {kAttrClear}}; }

void BlankAllWallboards(Wallboards& wb) {
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        LockedBoard board(wb.table, slot);
        if (board.record().displayClass == kClassInactive) continue;
        // Must precede the send: FormatScreen would refuse a board that is still scrolling.
        SetBoardBusy(wb, board.board(), 2, 0);
        FormatScreen(wb, board, ClearScreen());
    }
}

}  // namespace mox
