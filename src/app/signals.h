// SIGTERM and SIGINT from the machine's administrator: blocked in every thread and taken by
// one watcher thread, which hands them to the UI thread as a task.
#pragma once

#include <functional>

namespace mox {

// Blocks SIGTERM and SIGINT in the calling thread; threads started afterwards inherit it.
// Call first in main, before any thread exists.
void BlockStopSignals();
// Starts the detached watcher; `onSignal` runs on the watcher thread for each signal.
void StartStopSignalWatcher(std::function<void(int)> onSignal);

}  // namespace mox
