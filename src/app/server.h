// The running server: every process-wide table it owns, and its start-up and shutdown in
// their order. The process builds one Server; tests build their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <ctime>
#include <optional>
#include <string>

#include "accounting/interval_accounting.h"
#include "core/log/logs.h"
#include "core/metrics/metric_types.h"
#include "core/queue/drain.h"
#include "core/queue/pending_queue.h"
#include "core/settings/settings.h"
#include "app/instance_lock.h"
#include "app/clock_step.h"
#include "app/live_roll_overs.h"
#include "core/ui/ui_loop.h"
#include "db/statement_trace.h"
#include "link/link_context.h"
#include "link/link_thread.h"
#include "live/live_state.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "reports/report_set.h"
#include "requests/request_service.h"
#include "wallboard/delivery.h"
#include "wallboard/tick_thread.h"
#include "wallboard/wallboards.h"

namespace mox {

inline constexpr const char* kServerVersion = "2.5.060";
inline constexpr const char* kConfigDatabase = "ACDConfig.mdb";

inline constexpr const char* kAlreadyRunningText = "MOX Server is already running.";
inline constexpr const char* kMutexFailedText = "Unable to create mutex. Error = %d";
inline constexpr const char* kReportDatabaseFailedText =
    "Unable to Create/Open Report Database. Hard disk maybe full or the existing Report Database maybe corrupted.";
inline constexpr const char* kConfigMissingText =
    "Could not find Configuration file 'ACDConfig.mdb'.  This file must exist for the MOXServer to run.  "
    "To create this file, start the Tallyline Master Client GUI.";
inline constexpr const char* kShuttingDownText = "MOXServer shutting down";

// The main window's texts, shown by the operator console.
inline constexpr const char* kWindowTitle = "Ardenvale Tallyline Report Database Server";
inline constexpr const char* kAboutTitle = "About Ardenvale Tallyline MOXServer";
inline constexpr const char* kAboutText = "MOXServer Version 2.5 (2.5.060)";

// Where the exit path stands. The UI thread moves it on; the console reads it.
enum class ExitStage : int {
    Running,      // no exit begun, or the login or warning was cancelled
    LoggingOut,   // the warning was accepted and the link logs the agents out
    Ended,        // the main window has ended: the shutdown has run or is running
};

// The timer of the "Logging Out Active Agents" dialog, 200 ms.
inline constexpr int kLogoutDialogTimerId = 136;
inline constexpr std::chrono::milliseconds kLogoutDialogPeriod{200};

// What the operator console shows beyond the live state, kept by the UI thread's timers.
struct ConsoleFigures {
    std::atomic<double> recordsPerSecond{0.0};   // link records, over the last queue-timer period
    std::atomic<std::time_t> lastDrainAt{0};     // the last drain pass that took records
    std::atomic<uint64_t> lastDrainRecords{0};
    DurationHistogram drainTime;                 // each drain pass that took records, for the metrics page
    uint64_t sampledRecords = 0;                 // UI thread
    SysTime sampledAt{};                         // UI thread
};

struct Console;
// Ends a console; defined where the console is complete.
struct ConsoleDeleter {
    void operator()(Console* c) const;
};

struct Server {
    explicit Server(const Clock& c) : clock(c), logs(c), loop(c), live(c, queue, logs) {}
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const Clock& clock;
    Logs logs;
    Settings settings;
    UiLoop loop;
    InstanceLock instance;

    Journal journal;                   // "pending.journal": every queued record, before it is answered for
    PendingQueue queue;                // every report write goes through it to the UI thread
    DrainHandlers drainHandlers;       // what the drain hands each kind to
    LiveState live;                    // the live call-centre state, under its own lock

    AutoResetEvent logoutRequest;      // shared with the link thread
    AutoResetEvent agentsLoggedOut;
    std::atomic<ExitStage> exitStage{ExitStage::Running};
    std::atomic<bool> agentsOutSeen{false};  // the logging-out dialog has seen agentsLoggedOut
    bool startupFailed = false;
    ClockStepState clockStep;          // the first-tick flag, last-seen fields, current date-time
    PendingRollOvers rollOvers;        // live-counter roll-overs waiting for the live-state lock
    int languageNumber = 1;
    std::atomic<uint16_t> wallboardPort{kDefaultWallboardPort};

    // A benchmarking aid: every statement run on the report files and the abandoned-call store,
    // recorded for a replay when a path is given. Before the files, which report to it until
    // they close.
    std::string traceStatementsPath;
    StatementLog statementLog;

    ReportSet reports{logs.server};
    Accounting accounting{reports, logs.server, ConfigDatabases{".", &logs.server, &clock}};  // registries and interval figures
    int exitStatus = 0;
    bool reportSpaceLow = false;       // the last free-space check found the disk nearly full
    bool journalSpaceLow = false;

    LinkState link{live.ccClock};      // the CC link's own values, kept across connections
    LinkContext linkContext{live, link, agentsLoggedOut, {}};
    LinkThread linkThread;             // ends before what it works on

    Wallboards wallboards{clock, live, wallboardDelivery};   // the 16 boards and their lists
    // After the boards: destroying it waits for its sender and handshake threads, which work on
    // the boards' handshake fields.
    WallboardDelivery wallboardDelivery;
    TickThread tick;                   // refreshes the boards; ends before them

    // Last, so that it stops first: its handlers work on the tables above, the link's among them.
    std::optional<RequestContext> requestContext;
    RequestService requests;

    ConsoleFigures consoleFigures;
    // The operator console; after everything it shows, so that it stops before them.
    std::unique_ptr<Console, ConsoleDeleter> console;
};

// How long the exit path waits for the agents to be logged out, the time the "Logging Out
// Active Agents" notice stays up.
inline constexpr std::chrono::milliseconds kLogoutWait{10000};

// Application start: the single-instance check and the settings. Returns 0 to go on, or the
// exit status after the message has been shown on standard error.
int StartApplication(Server& server);
// The server's start: the UI loop's timers, the reports, the configuration check, the live
// state and the wallboards, then the request, link and wallboard threads. False on a failed
// start, after its message has been shown and logged.
bool StartServer(Server& server);
// The exit path after the operator's login and warning (SIGTERM and SIGINT come here): log out
// the agents, waiting for them at most kLogoutWait, then end the main window. Ends the UI loop.
// UI thread.
void RunExitPath(Server& server);
// The warning accepted: stop the wallboard refresh and blank the boards; with the link up, ask
// the link thread to log the agents out and start the logging-out dialog's timer, which sets
// agentsOutSeen once agentsLoggedOut is signalled. True when the agents are being logged out
// (the dialog is to be shown); false when the main window may end at once. UI thread.
bool BeginExitLogout(Server& server);
// Ends the main window: stops the timers, the console, the link thread, waits for the cleared
// screens to go out, runs the shutdown and ends the UI loop. Once only; later calls do nothing.
// UI thread.
void EndMainWindow(Server& server);

// With a trace path set: opens the statement log and sets it on the report files and the
// abandoned-call store, before they are opened. A path that cannot be written leaves the server
// without the trace. Returns the line for the logs (empty without a path). UI thread.
std::string StartStatementTrace(Server& server);
// Closes the statement log, logging a trace that could not be written whole. UI thread.
void EndStatementTrace(Server& server);

// The last of the shutdown: close the reports, write "MOXServer shutting down", close the log and
// store the last-exit time. UI thread.
void ShutdownServer(Server& server);

// The IP wallboards' delivery from the settings: its log, clock, the IP wallboard port (read
// at each connection), the connect time-out, the packets per board and the Auth table.
void ConfigureWallboardDelivery(Server& server);

// The queue timer's duties (731, every second): the drain, the report files' and the journal's
// upkeep, the alarms and the console's figures; again at once when the pass ended at its size.
// UI thread.
void QueueTimerDuties(Server& server);

// After each queue-timer drain: the last drain's time and size, and the link's records per
// second since the previous tick, for the console. UI thread.
void NoteConsoleFigures(Server& server, size_t drained);

// What the clock timer's step calls, bound to this server's tables.
ClockStepDuties ClockDuties(Server& server);

// A start-up failure: the text on standard error and in the server log when it is open.
void ShowStartupError(Server& server, const std::string& text);

// The whole program in the working directory: start, run the UI loop until the exit path ends
// it, shut down. Returns the exit status.
int RunServer(Server& server);

}  // namespace mox
