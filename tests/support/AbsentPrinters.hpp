#pragma once

// For tests of many LAN opens or lookups waiting at once: addresses where no printer answers, and the
// descriptors the process holds meanwhile.

#include <dirent.h>

#include <string>

namespace Prelix10::Testing {

// The index-th address of 127.1.0.0/16, where no printer answers.
inline std::string absentAddress(int index) {
    return "127.1." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

// The descriptors this process holds now.
inline int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count - 1;  // the directory's own
}

}  // namespace Prelix10::Testing
