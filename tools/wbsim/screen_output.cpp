/*
 * Turns the board's state into text and puts it on a terminal or in a file. DrawBoard builds the
 * whole drawing as one string, taking each row from VisibleRow, which shifts a scrolling message
 * by the given step. TerminalView and WriteScreenFile only deliver such a string and know nothing
 * of the board.
 */
#include "screen_output.h"

#include <cstdio>

namespace wbsim {
namespace {

// Each sequence starts with 0, which resets all attributes, so nothing carries over from the cell
// before.
const char* Sgr(const mox::BoardCell& c) {
    if (c.blink) return "\x1b[0;5;31;40m";
    switch (c.colour) {
        case mox::CellColour::Red: return "\x1b[0;31;40m";
        case mox::CellColour::Green: return "\x1b[0;32;40m";
        case mox::CellColour::Yellow: return "\x1b[0;33;40m";
        default: return "\x1b[0;37;40m";
    }
}

}  // namespace

std::vector<mox::BoardCell> VisibleRow(const mox::BoardScreen& s, int row, long step) {
    std::vector<mox::BoardCell> cells = mox::RowCells(s, row);
    if (row != 0 || s.scrolling.empty() || step <= 0) return cells;
    // The text enters at the right edge and leaves at the left, then comes round again; step 0
    // is the board as the packet left it, the message's start at column 1.
    std::string lane = std::string(static_cast<size_t>(s.columns), ' ') + s.scrolling;
    size_t period = lane.size();
    // With 16 columns and "HELLO" the period is 21. Step 1 starts at 17, showing "ELLO" and
    // blanks; step 5 starts at 0, all blank; step 6 brings the H in at the right edge.
    size_t at = (static_cast<size_t>(step) + static_cast<size_t>(s.columns)) % period;
    mox::BoardCell look = cells[0];
    for (size_t k = 0; k < cells.size(); ++k) cells[k] = mox::BoardCell{lane[(at + k) % period], look.colour, look.blink};
    return cells;
}

std::string DrawBoard(const mox::BoardScreen& screen, long step, const BoardStatus& st, bool colour) {
    std::string out;
    char line[200];
    std::snprintf(line, sizeof line, "wbsim %s:%d  %s  %s\n", st.address.c_str(), st.port, st.identity.c_str(),
                  screen.rows == 1 ? "one line" : "two lines");
    out += line;
    std::string edge = "+";
    edge.append(static_cast<size_t>(screen.columns), '-');
    edge.append("+\n");
    out += edge;
    for (int r = 0; r < screen.rows; ++r) {
        auto cells = VisibleRow(screen, r, step);
        out += "|";
        if (colour) {
            for (const auto& c : cells) {
                out.append(Sgr(c));
                out.append(mox::BoardCharUtf8(static_cast<unsigned char>(c.ch)));
            }
            out += "\x1b[0m";
        } else {
            out += mox::CellsUtf8(cells);
        }
        out += "|\n";
    }
    out += edge;
    std::snprintf(line, sizeof line, "packets %ld  bad %ld  ID %ld  Auth %ld  buzzer %d%s%s\n", st.packets, st.bad,
                  st.idRequests, st.authRequests, screen.buzzes, screen.buzzedLast ? " (now)" : "",
                  screen.scrolling.empty() ? "" : "  scrolling");
    out += line;
    // Cut to 76 bytes to keep the line short: TerminalView counts newlines, and a wrapped line
    // would put its redraw off.
    out.append(st.last, 0, 76);
    out.push_back('\n');
    return out;
}

void TerminalView::Draw(const std::string& drawing) {
    std::string out;
    // Skipped on the first drawing, when there is nothing to go back over. Each line is then
    // cleared before writing, so a shorter text leaves no remains.
    if (lines_ > 0) out += "\x1b[" + std::to_string(lines_) + "A";
    int lines = 0;
    size_t at = 0;
    while (at < drawing.size()) {
        size_t nl = drawing.find('\n', at);
        if (nl == std::string::npos) nl = drawing.size();
        out.append("\r\x1b[2K");
        out.append(drawing, at, nl - at);
        out.push_back('\n');
        ++lines;
        at = nl + 1;
    }
    lines_ = lines;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void WriteScreenFile(const std::string& path, const std::string& drawing) {
    // The temporary file lies beside the target, so the rename stays on one file system and a
    // reader sees either the old drawing or the new one.
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    std::fwrite(drawing.data(), 1, drawing.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
}

}  // namespace wbsim
