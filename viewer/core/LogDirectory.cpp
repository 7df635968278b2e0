/*
 * Lists a directory's log names, groups the names that end in a valid date by the part before it,
 * and picks a database's files for a range of days. LogFileNames sorts by case-folded bytes;
 * CatalogLogNames then splits each name, orders each database's days by date and the databases by
 * natural order. FilesInRange depends on the ascending days that CatalogLogNames leaves. The
 * comparisons fold only ASCII letters; other bytes compare as unsigned values.
 */
#include "LogDirectory.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "LogFileDate.h"

namespace mirkal::viewer {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(char a, char b) { return LowerAscii(a) == LowerAscii(b); }

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - std::ptrdiff_t(ending.size()), SameIgnoringCase);
}

// Case-folded order first; names equal once folded fall back to byte order, so "A.log" stands
// before "a.log" and the sort has a single outcome.
bool BeforeIgnoringCase(std::string_view a, std::string_view b) {
    const auto folded = [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
    return a < b; // names differing only in case keep one order
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Numbers by their value, so db9 stands before db10; the rest as above.
bool BeforeNaturally(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Leading zeros are skipped, then the shorter digit run is the smaller number: "db9"
        // against "db10" compares runs "9" and "10" and returns true by length. Equal runs such as
        // "007" and "7" continue past them.
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            const std::string_view numberA = a.substr(i, endA - i), numberB = b.substr(j, endB - j);
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
            if (numberA != numberB) return numberA < numberB;
            i = endA;
            j = endB;
            continue;
        }
        const auto x = static_cast<unsigned char>(LowerAscii(a[i])), y = static_cast<unsigned char>(LowerAscii(b[j]));
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // When all compared parts match, the name with less left is a prefix of the other and stands
    // first; names equal here, such as "db007" and "db7", fall to the full case-folded comparison.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return BeforeIgnoringCase(a, b);
}

} // namespace

std::vector<std::string> LogFileNames(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    const std::string ending = "." + extension;
    std::error_code error;
    // An error stops the listing with the names found so far. No entry type is checked, so
    // directories whose names match are listed as well.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().native();
        if (EndsWithIgnoringCase(name, ending)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return BeforeIgnoringCase(a, b);
    });
    return names;
}

// Counting stops at limit + 1 entries, so the cost stays bounded however large the directory; a
// read error yields false unless the limit was already passed.
bool HasMoreEntriesThan(const std::string& directory, std::size_t limit) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error))
        if (++count > limit) return true;
    return false;
}

const LogDatabase* LogCatalog::Find(std::string_view name) const {
    const auto found = std::find_if(databases.begin(), databases.end(),
                                    [name](const LogDatabase& database) { return database.name == name; });
    return found == databases.end() ? nullptr : &*found;
}

LogCatalog CatalogLogNames(std::vector<std::string> names) {
    LogCatalog catalog;
    catalog.names = std::move(names);
    // Byte-exact names: two that differ only in case are two databases.
    std::map<std::string_view, std::vector<std::pair<int, std::size_t>>> byName;
    for (std::size_t i = 0; i < catalog.names.size(); ++i) {
        std::string_view database;
        int day = 0;
        if (SplitLogName(catalog.names[i], database, day))
            byName[database].emplace_back(day, i);
        else
            catalog.undated.push_back(i);
    }
    catalog.databases.reserve(byName.size());
    for (auto& [name, days] : byName) {
        // Name order is date order for names that differ only in their date.
        std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        LogDatabase& database = catalog.databases.emplace_back();
        database.name = std::string(name);
        database.files.reserve(days.size());
        database.days.reserve(days.size());
        for (const auto& [day, file] : days) {
            database.days.push_back(day);
            database.files.push_back(file);
        }
    }
    // Stable, so names equal by natural order keep the map's byte order.
    std::stable_sort(catalog.databases.begin(), catalog.databases.end(),
                     [](const LogDatabase& a, const LogDatabase& b) { return BeforeNaturally(a.name, b.name); });
    return catalog;
}

std::string_view DayRangeWord(DayRange range) {
    switch (range) {
    case DayRange::Today: return "today";
    case DayRange::Last7Days: return "7days";
    case DayRange::Last30Days: return "30days";
    case DayRange::All: return "all";
    }
    // Reached only for a value outside the enumerators.
    return "all";
}

std::optional<DayRange> DayRangeFromWord(std::string_view word) {
    for (DayRange range : kDayRanges)
        if (DayRangeWord(range) == word) return range;
    return std::nullopt;
}

std::vector<std::size_t> FilesInRange(const LogDatabase& database, DayRange range, int today) {
    int days = 0;
    switch (range) {
    case DayRange::Today: days = 1; break;
    case DayRange::Last7Days: days = 7; break;
    case DayRange::Last30Days: days = 30; break;
    case DayRange::All: return database.files;
    }
    // The range is [today - days + 1, today]: with today 100 and Last7Days, days 94 to 100. Later
    // days are left out here, though All returns them.
    const auto first = std::lower_bound(database.days.begin(), database.days.end(), today - days + 1);
    const auto last = std::upper_bound(database.days.begin(), database.days.end(), today);
    return std::vector<std::size_t>(database.files.begin() + (first - database.days.begin()),
                                    database.files.begin() + (last - database.days.begin()));
}

bool NameContains(std::string_view name, std::string_view text) {
    // An empty text matches any non-empty name; an empty name matches nothing.
    return std::search(name.begin(), name.end(), text.begin(), text.end(), SameIgnoringCase) != name.end();
}

} // namespace mirkal::viewer
