#include "TransactionLog.h"

#include <charconv>

namespace mirkal {

std::string WithTrailingSeparator(std::string_view directory) {
    std::string dir(directory);
    if (!dir.empty() && dir.back() != kPathSeparator) dir += kPathSeparator;
    return dir;
}

std::string ServerPart(std::string_view serverName) {
    const auto slash = serverName.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::string(serverName);
    return std::string(serverName.substr(0, slash));
}

std::string BackslashToSlash(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string BaseNameBeforeDot(std::string_view path) {
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.substr(0, name.find('.')));
}

std::string DatabasePart(std::string_view databaseName) {
    const std::string s = BackslashToSlash(databaseName);
    const auto colon = s.rfind(':');
    const std::string f = colon == std::string::npos ? s : s.substr(colon + 1);
    if (!f.empty() && f.front() == '/') return BaseNameBeforeDot(s);
    const auto dot = f.rfind('.');
    return dot == std::string::npos ? f : f.substr(0, dot);
}

std::string TransactionLogFileName(std::string_view dataDirWithSeparator, std::string_view serverName,
                                   std::string_view databaseName, int year, int month, int day,
                                   std::string_view extension) {
    std::string name(dataDirWithSeparator);
    name += ServerPart(serverName);
    name += '_';
    name += DatabasePart(databaseName);
    name += '_';
    name += std::to_string(year);
    name += PadLeft(std::to_string(month), '0', 2);
    name += PadLeft(std::to_string(day), '0', 2);
    name += '.';
    name += extension;
    return name;
}

std::string FormatLogLine(int hour, int minute, const TCounterSample& sample) {
    std::string line = PadLeft(std::to_string(hour), '0', 2) + ":" + PadLeft(std::to_string(minute), '0', 2);
    for (int64_t v : {sample.OldestInteresting, sample.OldestSnapshot, sample.OldestActive, sample.NextTransaction,
                      sample.ActiveCount}) {
        line += ',';
        line += std::to_string(v);
    }
    return line;
}

} // namespace mirkal
