// The journal mark of a report file or of the abandoned-call store: the sequence number of the
// last pending record whose writes the file holds. It is written inside the same transaction as
// those writes, so the file and its mark always agree: after a crash, a record whose number is
// at or below a file's mark is in that file, and one above it is not. The mark is a one-row
// table of its own, "Journal Mark", made at the file's first marked commit.
#pragma once

#include <cstdint>

#include "db/database.h"

namespace mox {

inline constexpr const char* kJournalMarkTable = "Journal Mark";

// The file's mark; 0 when it has none (a file written before marks, or never by the drain).
uint64_t ReadJournalMark(Database& db);
// Sets the mark inside the open transaction, making the table when it is missing.
DbStatus WriteJournalMark(Database& db, uint64_t sequence);

}  // namespace mox
