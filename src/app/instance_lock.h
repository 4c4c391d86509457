// The single-instance check: an exclusive lock on "moxserver.lock" in the working directory,
// held for the life of the process. The kernel drops it when the process ends, however it ends.
#pragma once

#include <string>

#include "platform/socket.h"

namespace mox {

inline constexpr const char* kInstanceLockFile = "moxserver.lock";

struct InstanceLock {
    enum class Result { Acquired, AlreadyRunning, Failed };
    Result result = Result::Failed;
    int error = 0;  // errno when Failed
    UniqueFd fd;
};

InstanceLock AcquireInstanceLock(const std::string& path = kInstanceLockFile);

}  // namespace mox
