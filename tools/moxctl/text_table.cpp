/*
 * Prints a table in two passes: the first finds each column's width over the header and all rows,
 * the second pads every cell to it.
 */
#include "text_table.h"

#include <algorithm>
#include <cstdio>

namespace mox::ctl {

namespace {

// Characters shown, not bytes: a UTF-8 sequence is one character.
size_t DisplayWidth(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so C3 A9 (é) has width
    // 1.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

void PrintTable(const std::vector<TableColumn>& columns, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> width(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        width[c] = DisplayWidth(columns[c].header);
        for (const auto& row : rows)
            if (c < row.size()) width[c] = std::max(width[c], DisplayWidth(row[c]));
    }
    auto print = [&](auto cellAt) {
        std::string line;
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string& cell = cellAt(c);
            // Cannot go below zero, because the width is the maximum over the header and these
            // same cells.
            std::string pad(width[c] - DisplayWidth(cell), ' ');
            if (c > 0) line += ' ';
            line += columns[c].rightAligned ? pad + cell : cell + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    };
    print([&](size_t c) -> const std::string& { return columns[c].header; });
    // The lambda returns a reference, so the blank for a missing cell must outlive the call.
    static const std::string empty;
    for (const auto& row : rows) print([&](size_t c) -> const std::string& { return c < row.size() ? row[c] : empty; });
}

}  // namespace mox::ctl
