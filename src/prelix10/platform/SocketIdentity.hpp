#pragma once

#include <sys/stat.h>
#include <unistd.h>

namespace Prelix10 {

// Which open file a descriptor number refers to (device and inode), taken when the descriptor is made. A
// process other than the one that made it (a forked child) may have closed that number and reused it for a
// file of its own (a daemon closes every descriptor from 3 on, then opens its own): such a process closes
// the number only while it still refers to the same open file.
struct SocketIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;

    static SocketIdentity of(int fd) {
        SocketIdentity identity;
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            identity.device = info.st_dev;
            identity.inode = info.st_ino;
            identity.known = true;
        }
        return identity;
    }

    bool matches(int fd) const {
        const SocketIdentity now = of(fd);
        return known && now.known && now.device == device && now.inode == inode;
    }

    // Closes fd when it still refers to the file identified; otherwise leaves the number alone.
    void closeIfSame(int fd) const {
        if (matches(fd)) ::close(fd);
    }
};

}  // namespace Prelix10
