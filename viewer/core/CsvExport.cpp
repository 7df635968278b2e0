/*
 * Writes chart points as CSV: a header, then one row per point with its ISO date-time, label, six
 * series values and any mark of Oldest. With several databases each row starts with the database's
 * quoted source, one database after another.
 */
#include "CsvExport.h"

#include <charconv>
#include <sstream>

#include "common/DateTime.h"
#include "LocalZone.h"

namespace mirkal::viewer {

namespace {

void WriteField(std::ostream& out, const std::string& text) {
    // Only text holding a comma, quote or line break is quoted, each quote doubled inside: a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out << text;
        return;
    }
    out << '"';
    for (char c : text) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

void WriteNumber(std::ostream& out, std::int64_t value) {
    // 24 bytes hold any 64-bit integer: at most 19 digits and a sign.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.write(text, result.ptr - text);
}

// The rows of one database, each after `prefix` (its column, if any).
void WriteRows(std::ostream& out, const std::string& prefix, const ChartData& data, OffsetMode mode) {
    const auto marks = CollectMarks(data, mode);
    // Marks come in point order, so one iterator walks along with the rows; a row without a mark
    // ends with an empty field.
    auto nextMark = marks.begin();
    for (std::size_t i = 0; i < data.size(); ++i) {
        out << prefix << IsoDateTime(data.x[i]) << ',';
        WriteField(out, data.Label(i));
        for (std::size_t s = 0; s < kSeriesCount; ++s) {
            out << ',';
            WriteNumber(out, data.y[s][i]);
        }
        out << ',';
        if (nextMark != marks.end() && nextMark->first == i) out << MarkText((nextMark++)->second);
        out << '\n';
    }
}

void WriteHeader(std::ostream& out, bool databaseColumn) {
    out << (databaseColumn ? "Database,DateTime,Label" : "DateTime,Label");
    for (std::size_t s = 0; s < kSeriesCount; ++s) out << ',' << SeriesTitle(s);
    out << ",Mark\n";
}

} // namespace

void WriteCsv(std::ostream& out, const ChartData& data, OffsetMode mode) {
    WriteHeader(out, false);
    WriteRows(out, std::string(), data, mode);
}

void WriteCsv(std::ostream& out, const std::vector<DatabaseView>& databases, OffsetMode mode) {
    // A single database gets the plain layout, without a Database column.
    if (databases.size() == 1) return WriteCsv(out, *databases.front().data, mode);
    WriteHeader(out, true);
    for (const DatabaseView& database : databases) {
        std::ostringstream prefix;
        WriteField(prefix, database.source);
        prefix << ',';
        WriteRows(out, prefix.str(), *database.data, mode);
    }
}

} // namespace mirkal::viewer
