// A plain-text table whose columns are as wide as their widest cell, so that a long name or a
// large figure never pushes the columns after it out of line.
#pragma once

#include <string>
#include <vector>

namespace mox::ctl {

struct TableColumn {
    std::string header;
    bool rightAligned = false;  // numbers
};

// Prints the header and the rows (one cell per column, UTF-8) to standard output, columns
// separated by one blank, trailing blanks left off.
void PrintTable(const std::vector<TableColumn>& columns, const std::vector<std::vector<std::string>>& rows);

}  // namespace mox::ctl
