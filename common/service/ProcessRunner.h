#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ServiceControl.h"

namespace mirkal {

struct ProcessResult {
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
};

// The error of a failed system call: errno and the system's description.
ServiceError ErrnoError(int code);

// Runs a program with its arguments, no shell in between, and collects its
// output. The error is for a program that could not be run at all.
std::optional<ServiceError> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                       ProcessResult& result);

} // namespace mirkal
