#pragma once
#include <string>
#include <vector>

namespace mirkal::viewer {

// The bare names, as the bytes stored on disk, of the entries of a directory
// whose names end in "." and the extension (in any case), directories too.
// Sorted without regard to case, so one database's days stand in date order.
// Empty when the directory is missing or cannot be read.
std::vector<std::string> LogFileNames(const std::string& directory, const std::string& extension);

} // namespace mirkal::viewer
