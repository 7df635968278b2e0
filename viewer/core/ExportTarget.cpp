/*
 * Keeps an export from overwriting a log it reads. LogExtensions gathers the extensions that logs
 * may carry. ExportTargetProblem refuses a target whose extension is one of them or that is one of
 * the inputs, returning the message to show, or nothing when the target may be written.
 */
#include "ExportTarget.h"

#include <algorithm>
#include <filesystem>

#include "QuotedText.h"

namespace mirkal::viewer {

namespace {

std::string Extension(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    // The dot must be in the last path part: dir.d/file has no extension, and file. has an empty
    // one.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    // Compared case-insensitively byte by byte; texts of different lengths are never equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

} // namespace

std::vector<std::string> LogExtensions(const std::vector<std::string>& paths, const std::string& configured) {
    std::vector<std::string> extensions;
    const auto add = [&](const std::string& extension) {
        if (!extension.empty() && std::none_of(extensions.begin(), extensions.end(),
                                               [&](const std::string& e) { return SameText(e, extension); }))
            extensions.push_back(extension);
    };
    // The configured extension comes first, then each input's in order; empty ones and
    // case-insensitive duplicates are skipped.
    add(configured);
    for (const std::string& path : paths) add(Extension(path));
    return extensions;
}

std::optional<std::string> ExportTargetProblem(const std::string& what, const std::string& target,
                                               const std::vector<std::string>& inputs,
                                               const std::vector<std::string>& logExtensions) {
    const std::string refused = "Refusing to write the " + what + " to \"" + QuotedText(target, 200) + "\": ";
    const std::string extension = Extension(target);
    for (const std::string& log : logExtensions)
        if (!extension.empty() && SameText(extension, log))
            return refused + "its name ends in the log extension \"." + QuotedText(log) +
                   "\" (was the name of the output forgotten?)";
    // By the file itself, after links: a name can differ and still be the log.
    namespace fs = std::filesystem;
    for (const std::string& input : inputs) {
        std::error_code error;
        // With an error code equivalent does not throw; when the target does not exist yet it
        // gives false, so a new file passes.
        if (input == target || fs::equivalent(fs::path(target), fs::path(input), error))
            return refused + "it is the log \"" + QuotedText(input, 200) + "\" that it reads";
    }
    return std::nullopt;
}

} // namespace mirkal::viewer
