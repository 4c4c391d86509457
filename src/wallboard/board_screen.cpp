/*
 * Turns the screen texts sent to a wallboard into the picture it shows, held in a plain
 * BoardScreen value. ApplyScreenText walks a text, handing ordinary characters to Put and escape
 * sequences to ApplySequence; both work on the same cursor, colour and cells. That state carries
 * over between texts, so they must be applied in the order received to a screen from
 * MakeBoardScreen. The functions after it only read the result.
 */
#include "wallboard/board_screen.h"

#include <cstdlib>

namespace mox {
namespace {

// Nothing wraps: once a 16-column row has its cursor at column 16, further characters are only
// counted. The check also protects the cell index, as the 'H' sequence can put the cursor outside
// the board.
void Put(BoardScreen& s, char ch) {
    if (s.cursorRow < 0 || s.cursorRow >= s.rows || s.cursorColumn < 0 || s.cursorColumn >= s.columns) {
        ++s.clippedCharacters;
        return;
    }
    s.cells[s.cursorRow * s.columns + s.cursorColumn] = BoardCell{ch, s.colour, s.blink};
    ++s.cursorColumn;
}

// The current colour, blink and the counters survive, so text after a clear continues in the last
// colour chosen.
void Clear(BoardScreen& s) {
    for (BoardCell& c : s.cells) c = BoardCell{};
    s.cursorRow = s.cursorColumn = 0;
    s.scrolling.clear();
}

// Applies ESC '[' params final; returns the length of the scrolling message announced by an
// 'x' sequence, or -1.
int ApplySequence(BoardScreen& s, std::string_view params, char final) {
    switch (final) {
        case 'J':
            if (params == "2") Clear(s);
            else ++s.unknownSequences;
            return -1;
        case 'H': {
            // "2;5" gives row 1, column 4 counted from 0. A missing or zero number counts as 1, so
            // empty parameters mean home.
            size_t semi = params.find(';');
            int r = std::atoi(std::string(params.substr(0, semi)).c_str());
            int c = semi == std::string_view::npos ? 1 : std::atoi(std::string(params.substr(semi + 1)).c_str());
            s.cursorRow = (r < 1 ? 1 : r) - 1;
            s.cursorColumn = (c < 1 ? 1 : c) - 1;
            return -1;
        }
        case 'm':
            // The whole parameter string must match: "31" alone counts as unknown and leaves the
            // colour as it was.
            if (params == "31;40") s.colour = CellColour::Red, s.blink = false;
            else if (params == "32;40") s.colour = CellColour::Green, s.blink = false;
            else if (params == "33;40") s.colour = CellColour::Yellow, s.blink = false;
            else if (params == "5;31;40") s.colour = CellColour::Red, s.blink = true;
            else if (params == "0" || params.empty()) s.colour = CellColour::Plain, s.blink = false;
            else ++s.unknownSequences;
            return -1;
        case 'K':
            if (s.cursorRow >= 0 && s.cursorRow < s.rows)
                for (int c = s.cursorColumn; c < s.columns; ++c) s.cells[s.cursorRow * s.columns + c] = BoardCell{};
            return -1;
        case 'y':
            ++s.buzzes;
            s.buzzedLast = true;
            return -1;
        case 'w':
            return -1;
        case 'x':
            // Empty parameters give 0, which is still a valid length: the caller then empties the
            // scrolling message.
            return std::atoi(std::string(params).c_str());
        default:
            ++s.unknownSequences;
            return -1;
    }
}

}  // namespace

BoardScreen MakeBoardScreen(bool oneLine) {
    BoardScreen s;
    s.rows = oneLine ? 1 : 2;
    s.columns = oneLine ? 20 : 16;
    s.cells.assign(static_cast<size_t>(s.rows * s.columns), BoardCell{});
    return s;
}

void ApplyScreenText(BoardScreen& s, std::string_view text) {
    s.buzzedLast = false;
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i];
        if (ch != '\x1b') {
            Put(s, ch);
            ++i;
            continue;
        }
        // Only the ESC is skipped, so the character after it is drawn as ordinary text.
        if (i + 1 >= text.size() || text[i + 1] != '[') {
            ++s.unknownSequences;
            ++i;
            continue;
        }
        size_t p = i + 2;
        while (p < text.size() && ((text[p] >= '0' && text[p] <= '9') || text[p] == ';')) ++p;
        // The text ended inside a sequence; the partial sequence is not kept for the next text.
        if (p >= text.size()) {
            ++s.unknownSequences;
            return;
        }
        int scroll = ApplySequence(s, text.substr(i + 2, p - i - 2), text[p]);
        i = p + 1;
        if (scroll >= 0) {
            // substr shortens the message when fewer characters remain than announced, and i later
            // advances by the length actually taken.
            std::string_view msg = text.substr(i, static_cast<size_t>(scroll));
            s.scrolling.assign(msg);
            s.cursorRow = s.cursorColumn = 0;
            for (char m : msg.substr(0, static_cast<size_t>(s.columns))) Put(s, m);
            i += msg.size();
        }
    }
}

std::string RowText(const BoardScreen& s, int row) {
    std::string out;
    if (row < 0 || row >= s.rows) return out;
    for (int c = 0; c < s.columns; ++c) out += s.cells[row * s.columns + c].ch;
    return out;
}

std::vector<BoardCell> RowCells(const BoardScreen& s, int row) {
    // Checked before the iterators are formed, which would otherwise point outside the cells.
    if (row < 0 || row >= s.rows) return {};
    auto first = s.cells.begin() + row * s.columns;
    return std::vector<BoardCell>(first, first + s.columns);
}

std::string BoardCharUtf8(unsigned char ch) {
    if (ch == 0x82) return "\xC3\xA9";
    if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
    return "?";
}

std::string CellsUtf8(const std::vector<BoardCell>& cells) {
    std::string out;
    for (const BoardCell& c : cells) out += BoardCharUtf8(static_cast<unsigned char>(c.ch));
    return out;
}

std::string CellsColours(const std::vector<BoardCell>& cells) {
    std::string out;
    for (const BoardCell& c : cells)
        out += c.colour == CellColour::Red ? 'R' : c.colour == CellColour::Green ? 'G' : c.colour == CellColour::Yellow ? 'Y' : '.';
    return out;
}

std::string CellsBlink(const std::vector<BoardCell>& cells) {
    std::string out;
    for (const BoardCell& c : cells) out += c.blink ? '1' : '0';
    return out;
}

}  // namespace mox
