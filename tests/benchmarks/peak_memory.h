// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The peak memory a benchmark reports.
#pragma once

#include <cstdio>
#include <string>

namespace vesk::test {

// VmHWM of a process ("self" or a process id): its peak resident memory in kB, -1 when unknown.
inline long peakKilobytes(const char* process = "self") {
    const std::string file = std::string("/proc/") + process + "/status";
    std::FILE* status = std::fopen(file.c_str(), "r");
    long kilobytes = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        std::sscanf(line, "VmHWM: %ld kB", &kilobytes);
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kilobytes;
}

// Starts the process's peak memory afresh, so a job's own peak is seen apart from what
// preparing its artwork took.
inline void resetPeak() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs != nullptr) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

}  // namespace vesk::test
