/*
 * Thin wrappers that pass each call straight to the POSIX function of the same name and return its
 * result, with errno as that function left it; system hands out one process-wide instance.
 */
#include "prelix10/platform/linux/DescriptorCalls.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Prelix10 {

int DescriptorCalls::open(const std::string& path, int flags) {
    return ::open(path.c_str(), flags);
}

ssize_t DescriptorCalls::read(int fd, void* buffer, std::size_t length) {
    return ::read(fd, buffer, length);
}

ssize_t DescriptorCalls::write(int fd, const void* bytes, std::size_t length) {
    return ::write(fd, bytes, length);
}

int DescriptorCalls::poll(pollfd* fds, nfds_t count, int timeoutMilliseconds) {
    return ::poll(fds, count, timeoutMilliseconds);
}

int DescriptorCalls::ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

int DescriptorCalls::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int DescriptorCalls::close(int fd) {
    return ::close(fd);
}

std::shared_ptr<DescriptorCalls> DescriptorCalls::system() {
    // The shared_ptr is heap-allocated and never freed, so the instance stays valid even for
    // callers running during static destruction.
    static const auto& calls = *new std::shared_ptr<DescriptorCalls>(std::make_shared<DescriptorCalls>());
    return calls;
}

}  // namespace Prelix10
