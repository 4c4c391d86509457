#include "app/server.h"

#include <atomic>
#include <cstdio>

#include "accounting/drain_accounting.h"
#include "accounting/registries_at_start.h"
#include "accounting/scheduler_wiring.h"
#include "app/console/console.h"
#include "config/data_log.h"
#include "core/crash/crash_translator.h"
#include "live/emission/call_records.h"
#include "app/counter_totals.h"
#include "app/journal_startup.h"
#include "app/live_startup.h"
#include "app/signals.h"
#include "app/wallboard_requests.h"
#include "link/heartbeat.h"
#include "link/list_requests.h"
#include "link/live_init.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "reports/scheduler.h"
#include "config/wallboard_config.h"
#include "wallboard/board_protocol.h"
#include "wallboard/screens.h"
#include "wallboard/wallboard_duties.h"
#include "wallboard/wallboard_load.h"

namespace mox {


void ShowStartupError(Server& server, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    WriteServerLog(server.logs.server, text);
}

int StartApplication(Server& server) {
    server.instance = AcquireInstanceLock();
    if (server.instance.result == InstanceLock::Result::AlreadyRunning) {
        std::fprintf(stderr, "%s\n", kAlreadyRunningText);
        return 1;
    }
    if (server.instance.result != InstanceLock::Result::Acquired) {
        std::fprintf(stderr, "%s\n", Format(kMutexFailedText, server.instance.error).c_str());
        return 1;
    }
    // The sockets layer needs no start on this platform; a write to a closed peer must be an
    // error code, not a signal.
    IgnoreSigpipe();
    server.settings = LoadSettings();
    return 0;
}

ClockStepDuties ClockDuties(Server& server) {
    ClockStepDuties d;
    // Each roll-over is done at once under the live-state lock, or kept for the next tick.
    auto rollOver = [&server](auto mark) {
        return [&server, mark] {
            mark(server.rollOvers);
            ApplyRollOvers(server.rollOvers, server.live, server.logs.server);
        };
    };
    d.startQuarter = rollOver([](PendingRollOvers& p) { p.quarter = true; });
    d.startHour = rollOver([](PendingRollOvers& p) { ++p.hours; });
    d.startDay = rollOver([](PendingRollOvers& p) { p.day = true; });
    d.reportSignInMinutes = [&server] { ReportSignInMinutes(server.live); };
    d.handshakePass = [&server] { HandshakePass(server.wallboardDelivery, server.wallboards.table); };
    d.fireSchedules = [&server] {
        FireSchedules(server.wallboards, server.clockStep.current.tm_hour, server.clockStep.current.tm_min);
    };
    d.staffedMarkerPass = [&server] { StaffedMarkerPass(server.wallboards); };
    d.queueSummaries = [&server](int group) { QueueSummaries(server.wallboards, group); };
    d.rebuildDueToday = [&server] { RebuildDueToday(server.wallboards); };
    d.enqueueHourRecord = [&server] {
        EnqueueHourRecord(server.live);
        // The crash report's clock follows a change of daylight-saving time.
        RefreshCrashTimeOffset();
    };
    return d;
}

void ConfigureWallboardDelivery(Server& server) {
    WallboardDelivery& d = server.wallboardDelivery;
    d.log = &server.logs.server;
    d.clock = &server.clock;
    d.port = [&server] { return server.wallboardPort.load(); };
    d.connectTimeout = std::chrono::milliseconds(server.settings.wallboardConnectTimeoutMs);
    d.perBoardLimit = static_cast<int>(server.settings.wallboardDeliveriesPerBoard);
    if (!server.settings.wallboardAuthTable.empty()) {
        if (auto table = ParseAuthTable(server.settings.wallboardAuthTable))
            d.authTable = *table;
        else
            WriteServerLog(server.logs.server,
                           "Wallboard Auth Table: not 16 numbers 0..65535; the boards' own table is used");
    }
}

// An allow list of the settings; entries that are not addresses or ranges are named in the
// logs and left out (a list left with none allows no one).
static AddressList AllowListSetting(Server& server, const char* name, const std::string& text) {
    std::vector<std::string> bad;
    AddressList list = ParseAddressList(text, &bad);
    for (const std::string& entry : bad) {
        std::string line = Format("\"%s\": \"%s\" is neither an address nor a range; it is left out", name,
                                  entry.c_str());
        AddUiLine(server.logs.ui, line);
        WriteServerLog(server.logs.server, line);
    }
    if (!list.any && list.ranges.empty()) {
        std::string line = Format("\"%s\" names no usable address: no one may connect", name);
        AddUiLine(server.logs.ui, line);
        WriteServerLog(server.logs.server, line);
    }
    return list;
}

// The request-service thread on MOX Port. A port that cannot be bound leaves the server running
// without the service, after its server-log line.
static void StartRequestThread(Server& server) {
    RequestContext& ctx = server.requestContext.emplace(server.live);
    ctx.version = kServerVersion;
    ctx.writeOut = WriteStdout;
    LinkState& link = server.link;
    ctx.isLinkUp = [&link] { return IsLinkUp(link); };
    // The request asks under the live-state lock (AskForList), out of the analysis's sight.
    ctx.askForList = [&server](CcList list) NO_THREAD_SAFETY_ANALYSIS {
        return RequestConfigList(server.live, server.link,
                                 list == CcList::Agents  ? ConfigList::Agents
                                 : list == CcList::Lines ? ConfigList::Lines
                                                         : ConfigList::Queues);
    };
    ctx.wallboardRequest = [&server](RequestRecord& rec) { return RunWallboardRequest(server.wallboards, rec); };
    ctx.openDataLog = [&server] { return OpenDataLog(server.link.dataLog, server.clock); };
    ctx.closeDataLog = [&server] { CloseDataLog(server.link.dataLog); };
    // The data-log row is written on the UI thread, like every configuration write; the request
    // waits for it, but not for ever should the UI thread be gone.
    ctx.recordDataLogName = [&server](const std::string& name) {
        auto done = server.loop.Call([&server, name] {
            RecordDataLogFile(ConfigDatabases{".", &server.logs.server, &server.clock}, name);
        });
        done.wait_for(std::chrono::seconds(10));
    };
    ExchangeOptions options;
    options.port = server.settings.moxPort;
    options.maxRequestData = server.settings.requestFrameLimit;
    options.stallTimeout = std::chrono::milliseconds(server.settings.requestStallTimeoutMs);
    options.idleTimeout = std::chrono::milliseconds(server.settings.requestIdleTimeoutMs);
    options.maxConnections = static_cast<int>(server.settings.requestConnectionLimit);
    options.maxPerAddress = static_cast<int>(server.settings.requestConnectionsPerAddress);
    options.workers = static_cast<int>(server.settings.requestWorkers);
    options.address = server.settings.moxAddress;
    options.allow = AllowListSetting(server, "MOX Allow", server.settings.moxAllow);
    options.adminAllow = AllowListSetting(server, "MOX Admin Allow", server.settings.moxAdminAllow);
    options.clock = &server.clock;
    // Live queries are best effort beside the link, which must keep acknowledging the CC.
    options.connectionNice = kRequestConnectionNice;
    if (StartRequestService(server.requests, *server.requestContext, server.logs, options) && options.allow.any &&
        (options.address.empty() || options.address == "0.0.0.0"))
        AddUiLine(server.logs.ui,
                  "The request service takes requests from every address, configuration changes included: set "
                  "\"MOX Allow\", \"MOX Admin Allow\" or \"MOX Address\" in moxserver.ini to limit it");
}

void QueueTimerDuties(Server& server) {
    const auto drainStart = std::chrono::steady_clock::now();
    size_t drained = Drain(server.queue, server.logs.ui, server.drainHandlers);
    if (drained > 0)
        server.consoleFigures.drainTime.Observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count());
    CheckReportFiles(server.reports);
    TendJournal(server);
    EvaluateAlarms(server.wallboards);
    NoteConsoleFigures(server, drained);
    // A pass that ended at its size goes on straight after the timers that are due, not a
    // second later.
    if (server.queue.passCut)
        server.loop.Post([&server] {
            // An exit that is asked for comes first.
            if (server.exitStage != ExitStage::Ended && !server.queue.stopAsked) QueueTimerDuties(server);
        });
}

bool StartServer(Server& server) {
    InstallCrashTranslator();
    server.loop.BindToCurrentThread();
    OpenUiLog(server.logs.ui);

    server.queue.passRecords = kPassRecords;
    server.loop.SetTimer(kQueueTimerId, std::chrono::milliseconds(1000), [&server] {
        NoteTimerMessage(server.clockStep, server.clock.NowSeconds());
        QueueTimerDuties(server);
    });
    server.loop.SetTimer(kClockTimerId, std::chrono::milliseconds(1000), [&server] {
        // Roll-overs kept from a tick that could not have the live-state lock come first.
        ApplyRollOvers(server.rollOvers, server.live, server.logs.server);
        ClockTimerTick(server.clockStep, ClockDuties(server), server.clock.NowSeconds());
    });

    server.clockStep.current = LocalTm(server.clock.NowSeconds());

    SetReportDir(server.reports, server.settings.reportDir);
    // Before the files open; its line once the server log is open.
    const std::string traceLine = StartStatementTrace(server);
    server.reports.ui = &server.logs.ui;
    SetTimeBins(server.accounting, LoadTimeBins(server.accounting.config, server.logs.server));
    const int reportsStarted = StartReports(server.reports, server.logs, server.clock);
    if (!traceLine.empty()) {
        AddUiLine(server.logs.ui, traceLine);
        WriteServerLog(server.logs.server, traceLine);
    }
    if (reportsStarted != 1) {
        ShowStartupError(server, kReportDatabaseFailedText);
        server.startupFailed = true;
        return false;
    }
    if (!FileExists(kConfigDatabase)) {
        ShowStartupError(server, kConfigMissingText);
        server.startupFailed = true;
        return false;
    }
    InstallAccountingHandlers(server.drainHandlers, server.accounting);
    // The drain never takes the live-state lock, so the one live value the roll-over reads is
    // read without it.
    ConnectScheduler(server.reports, server.accounting, [&server] {
        return std::atomic_ref<int32_t>(server.live.groups[0].staffed).load(std::memory_order_relaxed) != 0;
    });
    InstallReportStoreHandlers(server.drainHandlers, server.reports);
    // A restart in the middle of a day: the lines and agents that the open files already have
    // rows for keep their rows in the intervals to come (the journal's records among them).
    RegisterRowsOfOpenFiles(server.accounting);
    // What the journal holds beyond the report files is written before anything new is queued.
    StartJournal(server);
    // The hour and day counters are restored from the report files, at start-up, at each
    // accepted connection and on the CC's re-synchronisation request.
    server.linkContext.totals = ReportStoreTotals(server.reports.reportDir, server.logs.server);
    ConfigDatabases config{".", &server.logs.server, &server.clock};
    LiveStartup startup = LoadLiveStartup(config);
    startup.rawLogsKept = server.settings.rawLogsKept;
    // Every group has its rows in the report files from the start.
    startup.registerGroups = [&server] {
        for (int group = 1; group <= kGroupCount; ++group) AddGroup(server.accounting, group);
    };
    server.live.agentLimit = server.settings.agentLimit;
    InitLiveState(server.linkContext, startup);
    // The IP wallboard port is read before the first packet, so that the clear screens of the
    // start-up reach the boards on it.
    server.wallboardPort = ReadWallboardPort();
    ConfigureWallboardDelivery(server);
    // The staffed markers of groups 1 to 50, the wallboard configuration and the 16 slots; then
    // every configured board is cleared, and no busy window is left open.
    InstallWallboardConfig(server.wallboards, LoadWallboardConfig(config));
    BlankAllWallboards(server.wallboards);
    EndAllBusyWindows(server.wallboards);
    // The schedules loaded now that are due today fire today, not only after the next midnight.
    RebuildDueToday(server.wallboards);

    StartRequestThread(server);

    server.languageNumber = ReadLanguageNumber();
    // The first refresh applies the language's figure codes and texts.
    server.wallboards.pendingLanguage = server.languageNumber;
    AddUiLine(server.logs.ui, Format("IP Wallboard Port: %d", static_cast<int>(server.wallboardPort.load())));

    server.logoutRequest.Reset();
    server.clockStep.firstTick = true;

    // A failure to bind is logged by the link; the server runs on without it.
    server.linkThread.allow = AllowListSetting(server, "CC Allow", server.settings.ccAllow);
    server.linkThread.pendingLimit = server.settings.pendingLimit;
    if (StartLinkThread(server.linkThread, server.linkContext, server.logoutRequest, server.settings.csPort,
                        server.settings.csAddress))
        AddUiLine(server.logs.ui, Format("Port Number: %u", static_cast<unsigned>(server.linkThread.port.load())));
    StartTickThread(server.tick, server.wallboards);

    server.loop.SetTimer(kHeartbeatTimerId, std::chrono::milliseconds(1000), [&server] {
        NoteTimerMessage(server.clockStep, server.clock.NowSeconds());
        CheckHeartbeat(server.link, server.clock, server.logs);
    });
    // The operator console in place of the window: a port that cannot be bound is logged and
    // the server runs on without it, as it does without a link.
    StartConsole(server);
    return true;
}

std::string StartStatementTrace(Server& server) {
    if (server.traceStatementsPath.empty()) return "";
    std::string error;
    std::string line;
    if (OpenStatementLog(server.statementLog, server.traceStatementsPath, error)) {
        for (ReportFile* file : {&server.reports.hourly, &server.reports.daily, &server.reports.weekly,
                                 &server.reports.monthly})
            RecordConnections(server.statementLog, file->database);
        RecordConnections(server.statementLog, server.reports.abandoned.db);
        line = Format("Statement trace: the report files' statements are recorded in %s",
                      server.traceStatementsPath.c_str());
    } else {
        line = Format("Statement trace: cannot write %s (%s); the server runs without the trace",
                      server.traceStatementsPath.c_str(), error.c_str());
    }
    return line;
}

void EndStatementTrace(Server& server) {
    std::string error;
    if (!server.statementLog.out) return;
    const uint64_t runs = server.statementLog.runs;
    if (CloseStatementLog(server.statementLog, error))
        WriteServerLogF(server.logs.server, "Statement trace: %llu statements recorded in %s",
                        static_cast<unsigned long long>(runs), server.traceStatementsPath.c_str());
    else
        WriteServerLogF(server.logs.server, "Statement trace: %s is incomplete, a write failed (%s)",
                        server.traceStatementsPath.c_str(), error.c_str());
}

void ShutdownServer(Server& server) {
    // The accumulation state (the registries of the interval figures) is released with the
    // Server; the figures themselves are already in the report files.
    // The records of the last second (the agents' sign-outs among them) reach the reports
    // before they close; the timer that would have drained them is gone. Behind a long backlog
    // this is one pass, and the journal keeps the rest for the next start.
    if (!server.startupFailed) DrainAll(server.queue, server.logs.ui, server.drainHandlers);
    EndJournal(server);
    CloseReports(server.reports);
    EndStatementTrace(server);
    WriteServerLog(server.logs.server, kShuttingDownText);
    CloseServerLog(server.logs.server);
    SaveReportClock(server.reports);
}

bool BeginExitLogout(Server& server) {
    if (server.exitStage != ExitStage::Running) return server.exitStage == ExitStage::LoggingOut;
    // The boards are cleared before the agents are logged out. The refresh stops first, so that
    // the figures the log-out changes are not drawn again over the cleared boards.
    StopTickThread(server.tick);
    if (!server.startupFailed) BlankAllWallboards(server.wallboards);
    if (server.startupFailed || !IsLinkUp(server.link)) return false;
    // The link thread tells the CC to close down and logs the agents out; the event is reset
    // before the request, so that a quick answer cannot be lost.
    server.agentsOutSeen = false;
    server.agentsLoggedOut.Reset();
    server.logoutRequest.Set();
    server.exitStage = ExitStage::LoggingOut;
    // The dialog tests the event without waiting, every 200 ms, until it has seen it once.
    server.loop.SetTimer(kLogoutDialogTimerId, kLogoutDialogPeriod, [&server] {
        if (!server.agentsLoggedOut.TryWait()) return;
        server.agentsOutSeen = true;
        server.loop.KillTimer(kLogoutDialogTimerId);
    });
    return true;
}

void EndMainWindow(Server& server) {
    if (server.exitStage.exchange(ExitStage::Ended) == ExitStage::Ended) return;
    // The last drain writes one pass at most; the journal keeps the rest for the next start.
    AskDrainStop(server.queue);
    server.loop.KillTimer(kLogoutDialogTimerId);
    StopTickThread(server.tick);
    server.loop.KillTimer(kQueueTimerId);
    server.loop.KillTimer(kClockTimerId);
    server.loop.KillTimer(kHeartbeatTimerId);
    // The console goes first, so that nothing is asked of the server while it shuts down.
    StopConsole(server);
    // The link thread ends before the last drain, so that what it was doing as the stop came
    // (the sign-outs of a link that dropped just then) reaches the reports too.
    StopLinkThread(server.linkThread);
    // The cleared screens are on their way; each sender ends within its bounded connect.
    WaitDeliveriesIdle(server.wallboardDelivery);
    ShutdownServer(server);
    server.loop.Quit();
}

void RunExitPath(Server& server) {
    if (server.exitStage == ExitStage::Ended) return;
    // No operator is there to close the logging-out dialog: wait for the agents, but not for ever.
    if (BeginExitLogout(server) && !server.agentsOutSeen) server.agentsOutSeen = server.agentsLoggedOut.Wait(kLogoutWait);
    EndMainWindow(server);
}

void NoteConsoleFigures(Server& server, size_t drained) {
    ConsoleFigures& f = server.consoleFigures;
    if (drained > 0) {
        f.lastDrainAt = server.clock.NowSeconds();
        f.lastDrainRecords = drained;
    }
    const SysTime now = server.clock.Now();
    const uint64_t records = server.link.recordsReceived.load(std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(now - f.sampledAt).count();
    if (f.sampledAt != SysTime{} && seconds > 0)
        f.recordsPerSecond = static_cast<double>(records - f.sampledRecords) / seconds;
    f.sampledRecords = records;
    f.sampledAt = now;
}

int RunServer(Server& server) {
    int status = StartApplication(server);
    if (status != 0) return status;
    if (!StartServer(server)) {
        // A failed start ends without a login: the reports that were opened are closed.
        server.exitStage = ExitStage::Ended;
        CloseReports(server.reports);
        EndStatementTrace(server);
        CloseServerLog(server.logs.server);
        SaveReportClock(server.reports);
        return 1;
    }
    StartStopSignalWatcher([&server](int) {
        // A drain that is running ends at its next commit, so that the exit path runs soon,
        // however long the backlog.
        AskDrainStop(server.queue);
        server.loop.Post([&server] { RunExitPath(server); });
    });
    server.loop.Run();
    return server.exitStatus;
}

}  // namespace mox
