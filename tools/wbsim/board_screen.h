// The board's screen and the interpreter of the screen text: two rows of 16 characters (or one
// row on a one-line board) with colour and blinking per character, the buzzer, and the
// scrolling message of message mode.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace wbsim {

inline constexpr int kColumns = 16;

struct Cell {
    unsigned char ch = ' ';
    char colour = 'R';   // 'R' red, 'G' green, 'Y' yellow
    bool blink = false;
};

struct BoardScreen {
    int rows = 2;                                        // 1 on a one-line board
    std::array<std::array<Cell, kColumns>, 2> cells{};
    int row = 0, col = 0;                                // the cursor
    char colour = 'R';
    bool blink = false;
    bool messageMode = false;                            // ESC[0w seen, waiting for ESC[nnx
    std::string message;                                 // the scrolling message, empty when none
    char messageColour = 'R';
    bool messageBlink = false;
};

struct ApplyResult {
    int buzzes = 0;                       // ESC[y seen
    bool newMessage = false;              // a scrolling message began
    std::vector<std::string> unknown;     // sequences the board does not know, as text
};

// Runs one packet's screen text on the screen.
ApplyResult ApplyScreenText(BoardScreen& screen, std::string_view text);

// The rows as shown at `scrollStep` (characters the message has moved since it began): the
// message, if any, runs through row 1 from right to left.
std::vector<std::array<Cell, kColumns>> VisibleRows(const BoardScreen& screen, long scrollStep);

// A character of the boards' set as UTF-8 (0x82 is é; other bytes outside ASCII show '?').
std::string CellText(unsigned char ch);
// A row's characters as UTF-8 (0x82 is the boards' é; other bytes outside ASCII show '?').
std::string RowText(const std::array<Cell, kColumns>& row);
// The row's colour letters and blink flags ('1' blinking), one character per column.
std::string RowColours(const std::array<Cell, kColumns>& row);
std::string RowBlink(const std::array<Cell, kColumns>& row);

}  // namespace wbsim
