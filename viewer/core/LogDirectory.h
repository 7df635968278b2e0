#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirkal::viewer {

// The bare names, as the bytes stored on disk, of the entries of a directory
// whose names end in "." and the extension (in any case), directories too.
// Sorted without regard to case, so one database's days stand in date order.
// Empty when the directory is missing or cannot be read.
std::vector<std::string> LogFileNames(const std::string& directory, const std::string& extension);

// Whether the directory holds more than limit entries of any name: reading
// a large one is left to another thread.
bool HasMoreEntriesThan(const std::string& directory, std::size_t limit);

// The days of one server and database: the names that share all before their
// final "_YYYYMMDD".
struct LogDatabase {
    std::string name;               // that common part, as bytes
    std::vector<std::size_t> files; // into LogCatalog::names, oldest first
    std::vector<int> days;          // the day count of each of files
    int FirstDay() const { return days.front(); }
    int LastDay() const { return days.back(); }
};

// A directory's logs grouped by database. Names without a date at their end
// belong to no database; they are listed with all the others.
struct LogCatalog {
    std::vector<std::string> names;     // every name, in LogFileNames' order
    std::vector<LogDatabase> databases; // by name: numbers by value, letters in either case
    std::vector<std::size_t> undated;   // into names

    // The database of that name, or nullptr.
    const LogDatabase* Find(std::string_view name) const;
};

LogCatalog CatalogLogNames(std::vector<std::string> names);
inline LogCatalog ScanLogDirectory(const std::string& directory, const std::string& extension) {
    return CatalogLogNames(LogFileNames(directory, extension));
}

// The quick choices of days, counted back from today, today included.
enum class DayRange { Today, Last7Days, Last30Days, All };
inline constexpr DayRange kDayRanges[] = {DayRange::Today, DayRange::Last7Days, DayRange::Last30Days,
                                          DayRange::All};
// Stable words for the user's settings.
std::string_view DayRangeWord(DayRange range);
std::optional<DayRange> DayRangeFromWord(std::string_view word);
// The files of the database whose day falls in the range.
std::vector<std::size_t> FilesInRange(const LogDatabase& database, DayRange range, int today);

// Whether the name holds the text, ASCII letters in either case.
bool NameContains(std::string_view name, std::string_view text);

} // namespace mirkal::viewer
