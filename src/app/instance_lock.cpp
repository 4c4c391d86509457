/*
 * Takes a non-blocking exclusive flock on the lock file, creating it if needed; the lock is held
 * while the returned fd stays open.
 */
#include "app/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace mox {

InstanceLock AcquireInstanceLock(const std::string& path) {
    InstanceLock lock;
    lock.fd = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.fd.Valid()) {
        lock.error = errno;
        return lock;
    }
    if (::flock(lock.fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        lock.error = errno;
        // EWOULDBLOCK means another open of the file holds the lock.
        lock.result = errno == EWOULDBLOCK ? InstanceLock::Result::AlreadyRunning : InstanceLock::Result::Failed;
        lock.fd.Reset();
        return lock;
    }
    lock.result = InstanceLock::Result::Acquired;
    return lock;
}

}  // namespace mox
