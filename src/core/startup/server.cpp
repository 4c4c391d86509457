#include "core/startup/server.h"

#include <cstdio>

#include "config/data_log.h"
#include "core/crash/crash_translator.h"
#include "core/startup/live_startup.h"
#include "core/startup/signals.h"
#include "link/heartbeat.h"
#include "link/list_requests.h"
#include "link/live_init.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "reports/scheduler.h"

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

// The request-service thread on MOX Port. A port that cannot be bound leaves the server running
// without the service, after its server-log line.
static void StartRequestThread(Server& server) {
    RequestContext& ctx = server.requestContext.emplace(server.live);
    ctx.version = kServerVersion;
    ctx.writeOut = WriteStdout;
    LinkState& link = server.link;
    ctx.isLinkUp = [&link] { return IsLinkUp(link); };
    ctx.askForList = [&server](CcList list) {
        return RequestConfigList(server.live, server.link,
                                 list == CcList::Agents  ? ConfigList::Agents
                                 : list == CcList::Lines ? ConfigList::Lines
                                                         : ConfigList::Queues);
    };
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
    StartRequestService(server.requests, *server.requestContext, server.logs, options);
}

bool InitMainWindow(Server& server) {
    InstallCrashTranslator();
    server.loop.BindToCurrentThread();
    OpenUiLog(server.logs.ui);

    // The queue timer drains the pending records; the clock timer's duty arrives with the clock step.
    server.loop.SetTimer(kQueueTimerId, std::chrono::milliseconds(1000),
                         [&server] { Drain(server.queue, server.logs.ui, server.drainHandlers); });
    server.loop.SetTimer(kClockTimerId, std::chrono::milliseconds(1000), [] {});

    server.currentFields = LocalTm(server.clock.NowSeconds());

    server.reports.reportDir = server.settings.reportDir;
    if (StartReports(server.reports, server.logs, server.clock) != 1) {
        ShowStartupError(server, kReportDatabaseFailedText);
        server.startupFailed = true;
        return false;
    }
    if (!FileExists(kConfigDatabase)) {
        ShowStartupError(server, kConfigMissingText);
        server.startupFailed = true;
        return false;
    }
    ConfigDatabases config{".", &server.logs.server, &server.clock};
    InitLiveState(server.linkContext, LoadLiveStartup(config));

    StartRequestThread(server);

    server.languageNumber = ReadLanguageNumber();
    server.wallboardPort = ReadWallboardPort();
    AddUiLine(server.logs.ui, Format("IP Wallboard Port: %d", static_cast<int>(server.wallboardPort.load())));

    server.logoutRequest.Reset();
    server.firstTick = true;

    // A failure to bind is logged by the link; the server runs on without it.
    if (StartLinkThread(server.linkThread, server.linkContext, server.logoutRequest, server.settings.csPort))
        AddUiLine(server.logs.ui, Format("Port Number: %u", static_cast<unsigned>(server.linkThread.port.load())));

    server.loop.SetTimer(kHeartbeatTimerId, std::chrono::milliseconds(1000),
                         [&server] { CheckHeartbeat(server.link, server.clock, server.logs); });
    return true;
}

void ShutdownServer(Server& server) {
    // The records of the last second (the agents' sign-outs among them) reach the reports
    // before they close; the timer that would have drained them is gone.
    if (!server.startupFailed) Drain(server.queue, server.logs.ui, server.drainHandlers);
    CloseReports(server.reports);
    WriteServerLog(server.logs.server, kShuttingDownText);
    CloseServerLog(server.logs.server);
}

void RunExitPath(Server& server) {
    // With the link up the link thread tells the CC to close down and logs the agents out;
    // the event is reset before the request, so that a quick answer cannot be lost.
    if (!server.startupFailed && IsLinkUp(server.link)) {
        server.agentsLoggedOut.Reset();
        server.logoutRequest.Set();
        server.agentsLoggedOut.Wait(kLogoutWait);
    }
    server.loop.KillTimer(kQueueTimerId);
    server.loop.KillTimer(kClockTimerId);
    server.loop.KillTimer(kHeartbeatTimerId);
    ShutdownServer(server);
    server.loop.Quit();
}

int RunServer(Server& server) {
    int status = StartApplication(server);
    if (status != 0) return status;
    if (!InitMainWindow(server)) {
        // A failed start ends without a login: the reports that were opened are closed.
        CloseReports(server.reports);
        CloseServerLog(server.logs.server);
        return 1;
    }
    StartStopSignalWatcher([&server](int) { server.loop.Post([&server] { RunExitPath(server); }); });
    server.loop.Run();
    return server.exitStatus;
}

}  // namespace mox
