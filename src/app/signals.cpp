/*
 * Turns SIGTERM and SIGINT into plain function calls: sigwait takes them on a detached thread,
 * which requires both to be blocked first, so the callback is free of the limits on signal
 * handlers.
 */
#include "app/signals.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace mox {
namespace {
sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

void BlockStopSignals() {
    sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StartStopSignalWatcher(std::function<void(int)> onSignal) {
    std::thread([onSignal = std::move(onSignal)] {
        sigset_t set = StopSet();
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0) onSignal(sig);
        }
    }).detach();
}

}  // namespace mox
