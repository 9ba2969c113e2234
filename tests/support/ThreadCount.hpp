#pragma once

// The number of threads of this process, as the kernel counts them (the sanitizers' own threads included).

#include <dirent.h>

namespace Prelix10::Testing {

inline int threadsOfThisProcess() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count;
}

}  // namespace Prelix10::Testing
