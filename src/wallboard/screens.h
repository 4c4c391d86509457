// Screens: display templates filled from their arguments, wrapped into display packets and
// handed to the delivery; the catalogue of screens; the scrolling message and the busy window
// that keeps other output off a board while a message scrolls; the five languages.
//
// Template: ordinary bytes are copied; the field escape 0x06 is followed by a selector:
// '0' w x  the next number zero-padded to w digits (x is skipped)
// '1'..'9' x  the next number in a field of that width (x is skipped; templates write 'd')
// 'd' 'D'  the next number unpadded;  's' 'S' the next text;  't' 'T' the next number as
// attribute flags, or -1 cursor to row 1, -2 cursor to row 2;  any other: that character.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wallboard/wallboards.h"

namespace mox {

inline constexpr int kCursorRow1 = -1;
inline constexpr int kCursorRow2 = -2;

enum ScreenResult : int {
    kScreenSent = 0,
    kScreenBusy = -2,       // the board scrolls a message: nothing sent
    kScreenEmpty = -3,      // empty template: nothing sent
};

using ScreenArg = std::variant<int32_t, std::string>;

// A template (figure codes already in place of x1..x6) and its arguments in order.
struct Screen {
    std::string tmpl;
    std::vector<ScreenArg> args;
};

// A number in a field: widths 3, 4 and 5 put short numbers left of centre (7 in width 4 is
// " 7  ", 42 " 42 ", 123 "123 "); other widths right-align; a longer number is never cut.
std::string NumberField(int64_t value, int width);
// The filled screen text, cut at 255 characters. A missing argument reads as 0 or empty; a
// lone field escape at the end ends the text.
std::string FillTemplate(std::string_view tmpl, std::span<const ScreenArg> args);

// -2 when the board is busy, -3 for an empty template, else SendScreen of the filled text.
int FormatScreen(Wallboards& wb, LockedBoard& board, std::string_view tmpl, std::span<const ScreenArg> args);
int FormatScreen(Wallboards& wb, LockedBoard& board, const Screen& screen);
// Wraps the text into a packet with the next sequence letter and hands it to the delivery
// (which sends nothing to an unusable address). Keeps the board's shown screen. Returns 0.
int SendScreen(Wallboards& wb, LockedBoard& board, std::string_view text);
// The scrolling message: clear, red, scroll mode, the buzzer when asked, the length (at least
// 16) and the text padded to 16. Unless refused as busy, the board is busy for length / 2 + 1
// seconds. The result of FormatScreen.
int ScrollMessage(Wallboards& wb, LockedBoard& board, std::string_view text, bool buzzer);

// Board 1..16 (others count as the nearest). A clock found set back (now before a window's
// start) ends every window.
bool IsBoardBusy(Wallboards& wb, int board);
// Mode 1 starts a window of length / 2 + 1 seconds now; mode 2 or more ends it.
void SetBoardBusy(Wallboards& wb, int board, int mode, int length);
void EndAllBusyWindows(Wallboards& wb);

struct LanguageTexts {
    const char* summaryTitle;   // row 1 of the first summary screen
    const char* signedOut;      // after the group name on the signed-out screen
};
// Language 2..5, any other number language 1.
const LanguageTexts& LanguageTextsOf(int language);
// Switches the figure codes and texts to the language number (any number outside 2..5 is
// language 1) and parses the stored messages again in its codes.
void ApplyLanguage(Wallboards& wb, int languageNumber);

// The catalogue. Letters are the two letters of a figure code, attributes the flags of a
// figure position, values the figures' values.
Screen OneLineFiguresScreen(const std::array<std::string, 3>& letters, const std::array<int32_t, 3>& attributes,
                            const std::array<int32_t, 3>& values);
Screen FiguresScreen(const std::array<std::string, 6>& letters, const std::array<int32_t, 6>& attributes,
                     const std::array<int32_t, 6>& values);
// The title centred: one shorter than 16 characters gets (16 - length) / 2 spaces before it
// and the rest of its row erased.
Screen TitledFiguresScreen(std::string_view title, const std::array<std::string, 3>& letters,
                           const std::array<int32_t, 3>& attributes, const std::array<int32_t, 3>& values);
Screen SignedOutScreen(int language, std::string_view groupName, int hour, int minute);
Screen OneLineSignedOutScreen(std::string_view groupName);
Screen FirstSummaryScreen(int language, int32_t titleFlags, std::string_view hourLetters, int32_t hourValue,
                          std::string_view dayLetters, int32_t dayValue);
Screen FollowingSummaryScreen(std::string_view hourLetters, int32_t hourValue, std::string_view dayLetters,
                              int32_t dayValue);
Screen OneLineSummaryScreen(bool firstOfSeries, int32_t titleFlags, std::string_view hourLetters, int32_t hourValue,
                            std::string_view dayLetters, int32_t dayValue);
Screen ClearScreen();

// The clear screen to every slot with a display class. At start-up (a busy window cannot be
// open yet) and at exit, where a board still scrolling a message is cleared too, so that no
// board keeps a message after the server has gone.
void BlankAllWallboards(Wallboards& wb);

}  // namespace mox
