/*
 * Keeps an INI-style file as two parallel vectors, line texts and line ends, so an edit changes
 * only the lines it touches and ToText returns every other line byte for byte. FromText and Load
 * split text into these vectors. FindSection and FindKey locate a header's line range and a key's
 * first line by case-insensitive comparison, and the Read and Write families build on them. New
 * lines go through InsertLine, which copies the file's line-end style. lines_ and ends_ must stay
 * the same length.
 */
#include "common/ProfileFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/AtomicFile.h"
#include "common/SystemErrorText.h"
#include "common/ValueEncoding.h"

namespace mirkal {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A header is a line whose first non-blank character is '['. Its name runs to the first ']', and
// anything after that is ignored, e.g. " [Db1] ; x" gives "Db1".
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    line = TrimBlanks(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// A line that holds something of its section: neither blank nor a comment.
bool IsContent(std::string_view line) { return !TrimBlanks(line).empty() && !IsComment(line); }

// The key is the trimmed text before the first '=', so "a=b=c" has key "a" and value "b=c".
std::optional<std::string_view> KeyName(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

constexpr std::string_view kCrLf = "\r\n";

} // namespace

bool ValueNeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    // Blanks at either end would be trimmed on reading, so such a value needs quotes to survive.
    if (TrimBlanks(value).size() != value.size()) return true;
    // For example 'x' would read back as x, so it gets quoted. A single quote character alone is
    // written as it is.
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Case is folded only for A–Z; every other byte must match exactly.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

ProfileFile ProfileFile::FromText(std::string_view text) {
    ProfileFile file;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
        file.byteOrderMark_ = true;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string_view end;
        if (nl != std::string_view::npos) {
            // A CR is dropped only when it comes right before LF; a lone CR elsewhere stays part
            // of the line.
            const bool cr = !line.empty() && line.back() == '\r';
            if (cr) line.remove_suffix(1);
            end = cr ? kCrLf : kCrLf.substr(1);
        }
        file.lines_.emplace_back(line);
        file.ends_.emplace_back(end);
        // Text that ends in '\n' adds no empty last line, because start then equals the size.
        // Empty text gives no lines at all.
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return file;
}

std::optional<ProfileFile> ProfileFile::Load(const std::string& path, std::string* error) {
    // A directory opens as a stream that reads nothing: it must not pass for
    // an empty file.
    std::error_code ec;
    // The error_code overload does not throw; a missing path simply tests false here.
    if (std::filesystem::is_directory(path, ec)) {
        if (error) *error = "Cannot read \"" + path + "\": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file gives an empty ProfileFile with its path set, so the first save creates
        // it.
        if (errno == ENOENT) {
            ProfileFile empty;
            empty.path_ = path;
            return empty;
        }
        if (error) *error = "Cannot read \"" + path + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only a hard read error on the input counts. Reading an empty file yields empty text.
    if (in.bad()) {
        if (error) *error = "Cannot read \"" + path + "\"";
        return std::nullopt;
    }
    ProfileFile file = FromText(text.str());
    file.path_ = path;
    return file;
}

ProfileFile ProfileFile::LoadOrEmpty(const std::string& path) {
    auto file = Load(path);
    // A failed load gives an empty file with no path; the error text is dropped.
    return file ? std::move(*file) : ProfileFile{};
}

std::optional<ProfileFile::Range> ProfileFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i]);
        if (!name || !EqualsIgnoreAsciiCase(*name, section)) continue;
        // The section runs until the next header or the end of the file. Only the first header
        // that matches is used.
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end])) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileFile::FindKey(const Range& range, std::string_view key) const {
    // Only the first matching key line inside the range counts; later duplicates are never seen.
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        auto name = KeyName(lines_[i]);
        if (name && EqualsIgnoreAsciiCase(*name, key)) return i;
    }
    return std::nullopt;
}

bool ProfileFile::SectionExists(std::string_view section) const { return FindSection(section).has_value(); }

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    auto index = FindKey(*range, key);
    if (!index) return std::nullopt;
    std::string_view line = lines_[*index];
    // The value is everything after the first '=', trimmed; one pair of matching quotes is then
    // removed. For example, ` "a b" ` gives `a b`, and the text inside the quotes is not trimmed
    // again.
    std::string_view value = TrimBlanks(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // Longer values are cut to the first 2047 characters.
    if (value.size() > kMaxValueLength) value = value.substr(0, kMaxValueLength);
    return std::string(value);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto value = Read(section, key);
    return value ? *value : std::string(fallback);
}

int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    auto value = Read(section, key);
    if (!value) return fallback;
    return ParseInteger32(*value).value_or(fallback);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // Any non-zero integer reads as true. Missing or unparsable text gives the fallback as 1 or 0.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double ProfileFile::ReadTime(std::string_view section, std::string_view key, double fallback) const {
    auto value = Read(section, key);
    if (!value) return fallback;
    return ParseTimeOfDay(*value).value_or(fallback);
}

const std::string& ProfileFile::NewLineEnd() const {
    // New lines end as the file's first line does; CR LF in a new file.
    static const std::string crLf(kCrLf), lf(kCrLf.substr(1));
    // Only the first line's end decides the style. A file with no lines, or whose single line has
    // no end, gets CR LF.
    return !ends_.empty() && ends_.front() == lf ? lf : crLf;
}

void ProfileFile::InsertLine(std::size_t at, std::string line) {
    // A last line without its end gets one before anything follows it.
    if (at > 0 && at == lines_.size() && ends_.back().empty()) ends_.back() = NewLineEnd();
    const std::string end = NewLineEnd();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(at), end);
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string text = ValueNeedsQuotes(value) ? "\"" + std::string(value) + "\"" : std::string(value);
    auto range = FindSection(section);
    if (!range) {
        // A missing section is appended at the end of the file: its header, then the key.
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), std::string(key) + "=" + text);
        return;
    }
    if (auto index = FindKey(*range, key)) {
        std::string& line = lines_[*index];
        // The key as spelled and the blanks round "=" stay.
        std::size_t valueAt = line.find('=') + 1;
        while (valueAt < line.size() && (line[valueAt] == ' ' || line[valueAt] == '\t')) ++valueAt;
        line = line.substr(0, valueAt) + text;
        return;
    }
    // After the section's last key: comments and blank lines below it lead
    // to the next section.
    std::size_t at = range->end;
    while (at > range->header + 1 && !IsContent(lines_[at - 1])) --at;
    InsertLine(at, std::string(key) + "=" + text);
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    WriteString(section, key, FormatInteger(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, FormatBoolean(value));
}

void ProfileFile::WriteTime(std::string_view section, std::string_view key, double fraction) {
    WriteString(section, key, FormatTimeOfDay(fraction));
}

void ProfileFile::EraseSection(std::string_view section) {
    // Each pass erases the first matching section and searches again, until no header of that name
    // remains.
    while (auto range = FindSection(section)) {
        std::size_t first = range->header;
        while (first > 0 && IsComment(lines_[first - 1])) --first;
        std::size_t last = range->end;
        while (last > range->header + 1 && !IsContent(lines_[last - 1])) --last;
        // At the end of the file nothing follows that the rest could lead to.
        if (range->end == lines_.size()) last = range->end;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.begin() + static_cast<std::ptrdiff_t>(last));
        ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(first), ends_.begin() + static_cast<std::ptrdiff_t>(last));
    }
}

void ProfileFile::RenameSections(const std::vector<std::pair<std::string, std::string>>& renames) {
    std::vector<std::pair<std::size_t, const std::string*>> headers;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (!name) continue;
        for (const auto& [from, to] : renames)
            if (EqualsIgnoreAsciiCase(*name, from)) {
                // All matches are gathered before any header changes, so an exchange A→B, B→A
                // renames each header exactly once. For a given header, the first matching pair
                // wins.
                headers.emplace_back(i, &to);
                break;
            }
    }
    for (const auto& [i, to] : headers) {
        std::string& line = lines_[i];
        const auto open = line.find('[');
        const auto close = line.find(']', open);
        // Text before '[' and from ']' onward is kept unchanged.
        line = line.substr(0, open + 1) + *to + line.substr(close);
    }
}

std::string ProfileFile::ToText() const {
    // A mark found on loading is written back in front.
    std::string text = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        text += ends_[i];
    }
    return text;
}

bool ProfileFile::SaveAtomically(const std::string& path, unsigned mode, std::string* error) const {
    const int failure = WriteFileAtomically(path, ToText(), mode);
    // WriteFileAtomically gives 0 on success, otherwise an error code, which is turned into text.
    if (failure != 0 && error) *error = "Unable to write to \"" + path + "\": " + SystemErrorText(failure);
    return failure == 0;
}

} // namespace mirkal
