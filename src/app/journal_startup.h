// The journal of pending records at start-up and at shutdown.
#pragma once

#include "app/server.h"

namespace mox {

// After the report files are open and the drain's handlers are in place, before the link
// starts: a journal that is no journal is set aside as "pending.journal.damaged-<time>"; the
// records it holds that are not yet in the report files are queued and drained at once, with
// the UI log line "Journal: %zu records not yet in the report files, written before the link
// starts"; the queue numbers its records on from the highest number the journal or the files
// have seen. With "Journal" off only the numbering is set. A journal that cannot be opened
// leaves the server running without one, after saying so. UI thread.
void StartJournal(Server& server);

// After the queue's last drain: what is queued is flushed to the journal, and a journal whose
// records are all committed is cut to its header, so that the next start has nothing to
// replay. UI thread.
void EndJournal(Server& server);

// After each drain: the space left for the journal and for the report files is checked (a line
// when it runs low), and a journal grown large is rewritten with only what is not committed.
void TendJournal(Server& server);

}  // namespace mox
