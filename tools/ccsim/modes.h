// The three ways ccsim plays the CC: a script of records, a generator of believable traffic,
// and a flood that measures how fast the server takes records in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cc_model.h"
#include "cc_session.h"

namespace ccsim {

// Set by SIGINT or SIGTERM: every mode ends its run, waits for the last acknowledgements and reports.
extern std::atomic<bool> gStop;

struct RunOptions {
    bool reconnect = false;          // after a lost connection, connect again and go on
    double ackWaitSeconds = 3.0;     // at the end, how long to wait for the last acknowledgements
    double durationSeconds = 0;      // generator and flood: 0 runs until stopped (flood: until --records)
};

struct GeneratorOptions {
    double callsPerMinute = 30;
    double talkSeconds = 60;
    double wrapSeconds = 10;
    double ringSeconds = 3;
    double patienceSeconds = 45;
    double outgoingPerMinute = 5;
    double busyPerMinute = 3;
    double busySeconds = 60;
    unsigned seed = 1;
    bool signOutAtEnd = true;
    // What befalls some calls besides queue, ring, talk and end (call_variants.cpp).
    double overflowSeconds = 20;     // a call still waiting this long is also offered to a second group; 0 never
    double transferPercent = 8;      // of answered calls, passed on to another agent
    double holdPercent = 8;          // of queued calls, taken out of the queue for an announcement and put back
    double holdSeconds = 15;         // mean announcement
    double movePercent = 4;          // of queued calls, moved to another group's queue
    double hangUpReleasePercent = 25;  // of callers giving up in the queue, reported as a release, not an abandon
    int nightGroups = 0;             // the last groups keep their lines but have no agents: night calls
};

struct FloodOptions {
    uint64_t records = 0;        // 0: until the duration ends
    size_t window = 1000;        // most records sent and not yet acknowledged
    double rate = 0;             // records (calls) per second, 0 as fast as the link takes them
    std::string kind = "agents"; // agents, heartbeats, calls, mix
    std::string timeline;        // when set, a file of "steady-clock-ns units-sent" lines
    double reportSeconds = 10;   // a progress line this often
};

// Each returns the process's exit status: 0 when every numbered record was acknowledged
// exactly once, 2 when not, 1 when the server could not be reached.
int RunScript(CcSession& session, const CcConfig& config, const std::string& path, const RunOptions& run);
int RunGenerator(CcSession& session, const CcConfig& config, const GeneratorOptions& gen, const RunOptions& run);
int RunFlood(CcSession& session, const CcConfig& config, const FloodOptions& flood, const RunOptions& run);

// Connects and waits for the first request; with `reconnect`, retries until it succeeds or
// the run is stopped.
bool ConnectSession(CcSession& session, bool retry);
// Waits for the outstanding acknowledgements, prints the summary and the problems; returns
// the exit status.
int Finish(CcSession& session, const RunOptions& run);

}  // namespace ccsim
