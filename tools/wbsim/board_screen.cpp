/*
 * Plays a board's byte stream onto a screen of cells and renders the result as text.
 * ApplyScreenText reads the bytes in order: printable ones are drawn at the cursor, escape
 * sequences move it, change the colour, clear cells or start a scrolling message, and what it does
 * not understand is collected in the result. Cursor, colour, blinking and message mode live in the
 * BoardScreen and carry over from one call to the next. VisibleRows then lays the message over the
 * top row for a given step, and the Row functions turn a row into strings.
 */
#include "board_screen.h"

#include <cctype>

namespace wbsim {
namespace {

// The colour and blinking in force are kept; only the cells, the cursor and the message are reset.
void Clear(BoardScreen& s) {
    for (auto& r : s.cells) r.fill(Cell{});
    s.row = s.col = 0;
    s.message.clear();
    s.messageMode = false;
}

// A missing number counts as 0, and the result is never empty: "" gives {0}, "2;10" gives {2, 10}
// and "5;" gives {5, 0}. The caller passes only digits and semicolons.
std::vector<int> Params(std::string_view p) {
    std::vector<int> out;
    int v = 0;
    bool any = false;
    for (char c : p) {
        if (c == ';') {
            out.push_back(any ? v : 0);
            v = 0;
            any = false;
        } else {
            v = v * 10 + (c - '0');
            any = true;
        }
    }
    out.push_back(any ? v : 0);
    return out;
}

// Codes are applied in order, so those before an unknown one stay in effect when this returns
// false.
bool Sgr(BoardScreen& s, const std::vector<int>& params) {
    for (int p : params) {
        switch (p) {
            case 0: s.colour = 'R'; s.blink = false; break;
            case 5: s.blink = true; break;
            case 31: s.colour = 'R'; break;
            case 32: s.colour = 'G'; break;
            case 33: s.colour = 'Y'; break;
            case 40: break;   // black background: the board's only one
            default: return false;
        }
    }
    return true;
}

void Put(BoardScreen& s, unsigned char c) {
    if (s.row < s.rows && s.col < kColumns) s.cells[static_cast<size_t>(s.row)][static_cast<size_t>(s.col)] = Cell{c, s.colour, s.blink};
    // The column stops at kColumns: text beyond the right edge is dropped and does not wrap to the
    // next row.
    if (s.col < kColumns) ++s.col;
}

}  // namespace

ApplyResult ApplyScreenText(BoardScreen& s, std::string_view text) {
    ApplyResult r;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != 0x1B) {
            if (c >= 0x20) Put(s, c);
            else r.unknown.push_back("control byte " + std::to_string(c));
            ++i;
            continue;
        }
        // ESC '[' parameters (digits and ';') and a final letter.
        size_t j = i + 1;
        if (j >= text.size() || text[j] != '[') {
            r.unknown.push_back("ESC without '['");
            // Only the ESC is skipped, so the bytes after it are read as ordinary text.
            ++i;
            continue;
        }
        ++j;
        size_t p0 = j;
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';')) ++j;
        // The text ended before the final letter. The piece is reported and not kept for the next
        // call, so a sequence must arrive whole in one call.
        if (j >= text.size()) {
            r.unknown.push_back("unfinished ESC[" + std::string(text.substr(p0)));
            break;
        }
        std::string_view params = text.substr(p0, j - p0);
        char final = text[j];
        // Moved past the sequence before the switch, because 'x' reads its message from here.
        i = j + 1;
        auto args = Params(params);
        std::string seq = "ESC[" + std::string(params) + final;
        switch (final) {
            case 'H':
                if (args.size() == 2 && args[0] >= 1 && args[1] >= 1) {
                    // Positions count from 1 in the stream and from 0 here: ESC[2;5H gives row 1,
                    // column 4. There is no upper limit; Put and 'K' ignore a position off the
                    // screen.
                    s.row = args[0] - 1;
                    s.col = args[1] - 1;
                } else {
                    r.unknown.push_back(seq);
                }
                break;
            case 'm':
                if (!Sgr(s, args)) r.unknown.push_back(seq);
                break;
            case 'K':
                if (s.row < s.rows)
                    for (int k = s.col; k < kColumns; ++k) s.cells[static_cast<size_t>(s.row)][static_cast<size_t>(k)] = Cell{};
                break;
            case 'J':
                if (params == "2") Clear(s);
                else r.unknown.push_back(seq);
                break;
            case 'y':
                ++r.buzzes;
                break;
            case 'w':
                if (params == "0") s.messageMode = true;
                else r.unknown.push_back(seq);
                break;
            case 'x': {
                // The parameter is the length of the text that follows: ESC[05xHELLO takes five
                // characters as the message and none of them is drawn into the cells.
                size_t n = static_cast<size_t>(args[0]);
                if (!s.messageMode || params.size() != 2) r.unknown.push_back(seq + " outside message mode");
                s.message = std::string(text.substr(i, n));
                s.messageColour = s.colour;
                s.messageBlink = s.blink;
                s.messageMode = false;
                r.newMessage = true;
                // Advances by what was really taken, which is less than n when the text ends
                // early.
                i += s.message.size();
                break;
            }
            default:
                r.unknown.push_back(seq);
        }
    }
    return r;
}

std::vector<std::array<Cell, kColumns>> VisibleRows(const BoardScreen& s, long step) {
    std::vector<std::array<Cell, kColumns>> rows(s.cells.begin(), s.cells.begin() + s.rows);
    if (!s.message.empty()) {
        // The text enters at the right edge and leaves at the left, then comes round again.
        std::string lane = std::string(kColumns, ' ') + s.message;
        long period = static_cast<long>(lane.size());
        // Step 0 shows the message starting at the left edge. For a message of 5, the period is
        // kColumns + 5: at step 5 the row is blank, and at step 6 the first character appears at
        // the right edge.
        long at = period > 0 ? (step + kColumns) % period : 0;
        for (int k = 0; k < kColumns; ++k) {
            unsigned char c = static_cast<unsigned char>(lane[static_cast<size_t>((at + k) % period)]);
            rows[0][static_cast<size_t>(k)] = Cell{c, s.messageColour, s.messageBlink};
        }
    }
    return rows;
}

std::string CellText(unsigned char ch) {
    // Byte 0x82 is shown as é, written in UTF-8. Every other byte outside printable ASCII becomes
    // "?", so each cell still yields one visible character.
    if (ch == 0x82) return "\xC3\xA9";
    if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
    return "?";
}

std::string RowText(const std::array<Cell, kColumns>& row) {
    std::string out;
    for (const Cell& c : row) out += CellText(c.ch);
    return out;
}

// One letter per cell, as in RowBlink, so a position in either string is the column number.
std::string RowColours(const std::array<Cell, kColumns>& row) {
    std::string out;
    for (const Cell& c : row) out += c.colour;
    return out;
}

std::string RowBlink(const std::array<Cell, kColumns>& row) {
    std::string out;
    for (const Cell& c : row) out += c.blink ? '1' : '0';
    return out;
}

}  // namespace wbsim
