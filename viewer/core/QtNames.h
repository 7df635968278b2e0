#pragma once
#include <optional>
#include <string>

#include <QString>

namespace mirkal::viewer {

// Bytes from the disk (a file's name, the database names within it, a text
// made of them) as shown: UTF-8 when they are, Latin-1 otherwise, so that
// every byte shows as a character of its own. The bytes stay as they are.
QString ShownText(const std::string& bytes);

// The path as Qt names files, when that names the same bytes: Qt takes
// names as UTF-8, and any other name would stand for another file.
std::optional<QString> QtFileName(const std::string& path);

} // namespace mirkal::viewer
