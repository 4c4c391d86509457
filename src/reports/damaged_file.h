// Report files damaged under the running server: deleted, replaced, truncated or overwritten by
// something outside it. Each drain pass looks at the hourly and daily files before it writes
// (the file at its path is still the one opened, still as long as it was, and still begins as
// a database does); a damaged file is logged with its name and the reason, set aside as
// "<name>.damaged-<time>" (with its -wal and -shm files), and made again, so that the records
// go on being written. A file that was deleted or replaced is written again from the server's
// own open copy of it, so nothing it held is lost; one damaged in place starts empty.
#pragma once

#include <ctime>
#include <string>

#include "reports/report_file.h"

namespace mox {

// Notes the identity (device, inode) and size of the file just opened.
void NoteFileIdentity(ReportFile& file);
// Why the open file is damaged, "" when it is sound.
std::string FileDamage(ReportFile& file);
// Sets the damaged file aside and opens a new one for the same period, after its server-log
// line, which it returns for the operator too. `now` names the set-aside file.
std::string ReplaceDamagedFile(ReportFile& file, const std::string& reason, std::time_t now);
// Opens the file of the period at start-up; a file that exists but cannot be opened as a
// report file is set aside and made again (the server starts rather than refusing every record
// of the day). The result of OpenPeriod; `notice` receives the line when a file was replaced.
int OpenPeriodOrReplace(ReportFile& file, std::time_t date, std::time_t now, std::string* notice = nullptr);

}  // namespace mox
