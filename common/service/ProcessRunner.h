#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/service/ServiceControl.h"

namespace mirkal {

struct ProcessResult {
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
};

// Long enough for systemctl to start a unit on a busy machine, short enough
// for a window that waits on it.
inline constexpr std::chrono::milliseconds kProgramTimeLimit{15000};

// The error of a failed system call: errno and the system's description.
ServiceError ErrnoError(int code);

// Runs a program with its arguments, no shell in between, and collects its
// output. The error is for a program that could not be run at all, or that
// overran the time limit: then it is killed with everything it started.
std::optional<ServiceError> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                       ProcessResult& result,
                                       std::chrono::milliseconds timeLimit = kProgramTimeLimit);

} // namespace mirkal
