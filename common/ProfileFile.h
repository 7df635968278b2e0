#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirkal {

// An initialization file with the semantics of Windows profile files:
// case-insensitive sections and keys, blanks trimmed, one pair of enclosing
// quotes removed on reading, at most 2047 characters of a value, CR LF lines.
// Lines the writer does not touch stay as they are, line ends and a leading
// byte-order mark included; new keys go after the last key of their section,
// new sections to the end of the file. Text is 8-bit and kept byte for byte.
class ProfileFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    ProfileFile() = default;
    // A UTF-8 byte-order mark at the top (some Windows editors write one) is
    // skipped, so it cannot hide the first section.
    static ProfileFile FromText(std::string_view text);
    // A missing file reads as empty; an existing file that cannot be read is
    // an error (a writer must not replace what it could not read).
    static std::optional<ProfileFile> Load(const std::string& path, std::string* error = nullptr);
    static ProfileFile LoadOrEmpty(const std::string& path);

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Empty or unparsable values give the fallback.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
    double ReadTime(std::string_view section, std::string_view key, double fallback) const;
    bool SectionExists(std::string_view section) const;
    // The path it was loaded from; empty when it came from text.
    const std::string& Path() const { return path_; }

    // Replaces the value of the key's first line, keeping the text before it
    // ("Password = "); a value that would not read back the same unquoted
    // (blanks at an end, a quote at both ends) is written in double quotes.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteTime(std::string_view section, std::string_view key, double fraction);
    // Every section of that name, with the comment lines directly above its
    // header; comments and blank lines after its last key stay, as they lead
    // to the next section.
    void EraseSection(std::string_view section);
    // Renames every header of each `from` to its `to`, all at once, so names
    // may be exchanged. Only the name between the brackets changes.
    void RenameSections(const std::vector<std::pair<std::string, std::string>>& renames);

    std::string ToText() const;
    // Writes a temporary file beside the target and renames it over the old
    // one, so readers see the old file or the new one, never a mix. The file
    // gets `mode` on every save (0600 keeps a stored password private).
    bool SaveAtomically(const std::string& path, unsigned mode, std::string* error) const;

private:
    struct Range {
        std::size_t header;   // index of the "[name]" line
        std::size_t end;      // one past the last line of the section
    };
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;

    // Inserts a line, ending like the file's lines.
    void InsertLine(std::size_t at, std::string line);
    const std::string& NewLineEnd() const;

    std::vector<std::string> lines_;
    // Each line's own end: "\r\n", "\n", or nothing on a last line without one.
    std::vector<std::string> ends_;
    bool byteOrderMark_ = false;
    std::string path_;
};

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
// A value that reading would change unquoted: blanks at an end, or the same
// quote character at both ends.
bool ValueNeedsQuotes(std::string_view value);

} // namespace mirkal
