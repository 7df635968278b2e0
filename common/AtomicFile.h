#pragma once
#include <string>
#include <string_view>

namespace mirkal {

// Writes text to a temporary file beside path and renames it over path, so
// readers see the old file or the new one, never a mix. A symbolic link at
// path is kept: the file it names is replaced. The file gets `mode`
// whatever the umask; a file it replaces that another group may read (a
// service's settings) passes on that group and its read access. Gives 0, or
// the errno of the step that failed; no temporary file is left behind.
int WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode);

} // namespace mirkal
