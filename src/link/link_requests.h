// The server's requests to the CC, sent as the texts "RM=0" to "RM=7".
#pragma once

namespace mox {

enum class LinkRequest : int {
    Reboot = 0,           // the CC sends everything again from the start
    AgentConfigInfo = 1,  // the agent list
    LineConfigInfo = 2,   // the line list
    QueueConfigInfo = 3,  // the queue list
    Poll = 4,             // a heartbeat, please; also a probe of the connection
    ReSynch = 5,          // numbered mode: send what was not acknowledged
    CloseDown = 6,        // the server is ending
    Ack = 7,              // followed by a comma and the event number
};

// The text of a request as sent ("RM=4").
constexpr const char* LinkRequestText(LinkRequest request) {
    constexpr const char* kTexts[] = {"RM=0", "RM=1", "RM=2", "RM=3", "RM=4", "RM=5", "RM=6", "RM=7"};
    return kTexts[static_cast<int>(request)];
}

}  // namespace mox
