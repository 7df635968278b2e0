#include "LogDirectory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace mirkal::viewer {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - std::ptrdiff_t(ending.size()),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

bool BeforeIgnoringCase(const std::string& a, const std::string& b) {
    const auto folded = [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
    return a < b; // names differing only in case keep one order
}

} // namespace

std::vector<std::string> LogFileNames(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    const std::string ending = "." + extension;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().native();
        if (EndsWithIgnoringCase(name, ending)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), BeforeIgnoringCase);
    return names;
}

} // namespace mirkal::viewer
