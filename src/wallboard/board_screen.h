// What a board shows after the screen texts it received: its rows of characters with their
// colours, the buzzer and the scrolling message. Pure code with no dependency on the rest of
// the server: the server keeps one per board for the operator's console, and the wallboard
// simulator draws its own from the packets it receives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mox {

enum class CellColour : uint8_t { Plain, Red, Green, Yellow };

struct BoardCell {
    char ch = ' ';
    CellColour colour = CellColour::Plain;
    bool blink = false;
    friend bool operator==(const BoardCell&, const BoardCell&) = default;
};

struct BoardScreen {
    int rows = 2;
    int columns = 16;
    std::vector<BoardCell> cells = std::vector<BoardCell>(32);   // rows × columns, row 1 first
    int cursorRow = 0, cursorColumn = 0;                          // from 0
    CellColour colour = CellColour::Plain;                        // for the characters that follow
    bool blink = false;
    int buzzes = 0;               // buzzer sequences received in all
    bool buzzedLast = false;      // the last screen text sounded the buzzer
    std::string scrolling;        // the message scrolling now; empty when none
    int unknownSequences = 0;     // escape sequences the board does not know
    int clippedCharacters = 0;    // characters written beyond the end of a row
};

// A blank two-line board (2 × 16) or one-line board (1 × 20: three figures with their codes).
BoardScreen MakeBoardScreen(bool oneLine);

// Interprets one screen text: ordinary characters are written at the cursor and move it on;
// ESC '[' ... sequences: "2J" clears the board (cursor home, no scrolling message), "r;cH"
// moves the cursor, "31;40m", "32;40m", "33;40m" choose red, green, yellow and "5;31;40m"
// blinking red, "0K" erases to the end of the row, "y" sounds the buzzer, "0w" announces a
// scrolling message and "NNx" gives its length: the next NN characters are the message, shown
// from row 1, column 1 as far as the row reaches.
void ApplyScreenText(BoardScreen& screen, std::string_view text);

// The characters of one row (from 0), trailing spaces kept.
std::string RowText(const BoardScreen& screen, int row);
// The cells of one row (from 0); none for a row the board does not have.
std::vector<BoardCell> RowCells(const BoardScreen& screen, int row);

// A character of the boards' set as UTF-8, for showing a board elsewhere: 0x82 is é, the
// printable ASCII characters are themselves, any other byte shows '?'.
std::string BoardCharUtf8(unsigned char ch);
// Cells as UTF-8, their colour letters ('R' red, 'G' green, 'Y' yellow, '.' the board's plain
// colour) and their blink flags ('1' blinking, '0' steady), one per cell.
std::string CellsUtf8(const std::vector<BoardCell>& cells);
std::string CellsColours(const std::vector<BoardCell>& cells);
std::string CellsBlink(const std::vector<BoardCell>& cells);

}  // namespace mox
