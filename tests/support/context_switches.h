// Context switches of every thread of this process, from /proc: the
// voluntary ones are its wake-ups, the others preemptions. Shared by the
// sound tests and the sound bench.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <string>

struct ContextSwitches {
    unsigned long long voluntary = 0;
    unsigned long long preempted = 0;
};

// Of the one thread whose status file is `path`.
inline ContextSwitches switchesIn(const std::string& path) {
    ContextSwitches counted;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long n = 0;
            if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) {
                counted.voluntary = n;
            } else if (std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &n) == 1) {
                counted.preempted = n;
            }
        }
        std::fclose(f);
    }
    return counted;
}

// Of the calling thread alone.
inline unsigned long long threadWakeUps() { return switchesIn("/proc/thread-self/status").voluntary; }

inline ContextSwitches contextSwitches() {
    ContextSwitches total;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return total;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const ContextSwitches thread = switchesIn(std::string("/proc/self/task/") + entry->d_name + "/status");
        total.voluntary += thread.voluntary;
        total.preempted += thread.preempted;
    }
    closedir(dir);
    return total;
}
