// Mutates valid logs at random and reads each through the loader: it must
// never crash, must name the file and the line of every rejection, and must
// accept exactly what a plain reading of the line rules accepts, with the
// same CSV. The seed is fixed and printed; MIRKAL_FUZZ_SEED replays another.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "ChartData.h"
#include "CsvExport.h"
#include "common/DateTime.h"
#include "TransactionLogLoader.h"

using namespace mirkal;
using namespace mirkal::viewer;
namespace fs = std::filesystem;

namespace {

// A signed decimal within 64 bits, nothing else.
std::optional<std::int64_t> PlainInteger(const std::string& text) {
    // Takes an optional sign, then one or more digits only.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // An empty text or a lone sign is refused.
    if (i == text.size()) return std::nullopt;
    // The value builds up in __int128 and stops once it passes 2^63, the largest magnitude int64
    // needs: "-9223372036854775808" reaches exactly 2^63 and fits once negated, while
    // "+9223372036854775808" is refused by the range check below.
    __int128 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > (__int128(1) << 63)) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT64_MAX || value < INT64_MIN) return std::nullopt;
    return std::int64_t(value);
}

std::optional<int> PlainMinutes(std::string text) {
    // A one-digit hour gets a leading zero, so "9:07" becomes "09:07"; anything past five
    // characters is cut, so "08:01:30" reads as 08:01.
    if (text.size() >= 2 && text[1] == ':') text = "0" + text;
    text = text.substr(0, 5);
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (int i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0'), minutes = (text[3] - '0') * 10 + (text[4] - '0');
    // Gives minutes since midnight: 09:07 becomes 547.
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

// The line rules read as plainly as possible, counters as they are; empty
// when a line breaks them.
std::optional<ChartData> PlainReading(const std::string& text, double date) {
    // A CR, an LF or a CRLF each end one line, and a last line without an ending is kept if it is
    // not empty.
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);

    std::vector<double> x;
    std::array<std::vector<std::int64_t>, kSeriesCount> y;
    std::vector<std::uint32_t> lineIndex;
    std::int64_t previousNext = 0;
    int shift = 0; // minutes: a time that runs back follows the line above, and the rest with it
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& l = lines[index];
        // Empty lines are skipped but keep their index, so line numbers follow the file.
        if (l.empty()) continue;
        const auto firstComma = l.find(',');
        const std::string time = l.substr(0, firstComma);
        std::string rest = firstComma == std::string::npos ? "" : l.substr(firstComma + 1);
        std::int64_t values[kSeriesCount] = {};
        // Each of the first three counters must be followed by a comma; without one the empty text
        // is refused.
        for (int v = 0; v < 3; ++v) {
            const auto comma = rest.find(',');
            const auto value = PlainInteger(comma == std::string::npos ? "" : rest.substr(0, comma));
            if (!value) return std::nullopt;
            values[v] = *value;
            if (comma != std::string::npos) rest = rest.substr(comma + 1);
        }
        const auto comma = rest.find(',');
        const auto next = PlainInteger(rest.substr(0, comma));
        // The sixth field is optional and counts as 0, as in "9:07,100,106,121,360"; any further
        // comma makes that field fail PlainInteger.
        const auto active = comma == std::string::npos ? std::optional<std::int64_t>(0) : PlainInteger(rest.substr(comma + 1));
        const auto minutes = PlainMinutes(time);
        if (!next || !active || !minutes) return std::nullopt;
        values[kNext] = *next;
        values[kRealActive] = *active;
        // kNextDynamic is next minus the previous line's next, and 0 on the first point; __int128
        // catches steps such as going from INT64_MIN to INT64_MAX.
        const __int128 step = x.empty() ? 0 : __int128(*next) - previousNext;
        if (step > INT64_MAX || step < INT64_MIN) return std::nullopt;
        values[kNextDynamic] = std::int64_t(step);
        previousNext = *next;
        // A time that runs back is moved up to the previous point, and the shift stays for the
        // lines after it: after 10:00 (600), a line at 09:50 gets shift 10 and lands at 10:00, and
        // 09:55 then lands at 10:05.
        if (!x.empty() && date + (*minutes + shift) / 1440.0 < x.back())
            shift = int(std::lround((x.back() - date) * 1440)) - *minutes;
        x.push_back(date + (*minutes + shift) / 1440.0);
        for (std::size_t s = 0; s < kSeriesCount; ++s) y[s].push_back(values[s]);
        lineIndex.push_back(std::uint32_t(index));
    }
    ChartData data;
    data.x = std::move(x);
    for (std::size_t s = 0; s < kSeriesCount; ++s) data.y[s] = std::move(y[s]);
    data.line = std::move(lineIndex);
    return data;
}

// The loader's result and the plain reading are compared through the CSV export, in the same
// offset mode the loader is given.
std::string Csv(const ChartData& data) {
    std::ostringstream out;
    WriteCsv(out, data, OffsetMode::AutomaticMinimum);
    return out.str();
}

std::string Mutated(std::string text, std::mt19937& random) {
    // The bytes are digits, the field and line separators, spaces, a tab, a letter, a 0xff byte
    // and NUL.
    static const std::string kBytes = std::string("0123456789,:-+ \r\n\t x9\xff", 23) + std::string(1, '\0');
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Each round makes one to four edits.
    const int edits = 1 + int(pick(4));
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = text.empty() ? 0 : pick(text.size());
        // Six kinds of edit: replace a byte, insert one, erase one to three, insert a run of one
        // to twenty equal digits, insert an int64 extreme, or cut the text at the position.
        switch (pick(6)) {
        case 0: if (!text.empty()) text[at] = kBytes[pick(kBytes.size())]; break;
        case 1: text.insert(at, 1, kBytes[pick(kBytes.size())]); break;
        case 2: if (!text.empty()) text.erase(at, 1 + pick(3)); break;
        case 3: text.insert(at, std::string(1 + pick(20), char('0' + pick(10)))); break; // a long number
        case 4: text.insert(at, pick(2) ? "9223372036854775807" : "-9223372036854775808"); break;
        default: text.resize(at); break;
        }
    }
    return text;
}

TEST(LogFuzz, MutatedLogsAreReadAsThePlainRulesSayOrRefusedByLine) {
    std::setlocale(LC_ALL, "C");
    const char* configured = std::getenv("MIRKAL_FUZZ_SEED");
    // A decimal seed from the environment overrides the fixed one.
    const unsigned seed = configured ? unsigned(std::strtoul(configured, nullptr, 10)) : 20261212u;
    std::printf("fuzz seed %u (set MIRKAL_FUZZ_SEED to replay another)\n", seed);
    std::mt19937 random(seed);

    // The process id keeps concurrent runs from writing the same file.
    const fs::path dir = fs::temp_directory_path() / ("mirkal_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "srv_employee_20240619.tmd").string();
    // Matches the date in the file name, so the plain reading places its points on the same day as
    // the loader.
    const double date = EncodeDate(2024, 6, 19);
    // The seeds hold CRLF, bare LF and bare CR endings, a missing sixth field, seconds, a
    // one-digit hour, signs, 64-bit values and a jump in the next counter.
    const std::string seeds[] = {
        "09:05,100,105,120,300,4\r\n09:06,100,106,121,350,5\r\n9:07,100,106,121,360\r\n",
        "\r\n08:00,200,210,220,400,1\n08:01:30,200,210,220,450,2\n",
        "00:00,4294967296,4294967300,4294967400,4294968000,2\r23:59,1,-2,+3,9223372036854775807,0",
        "12:00,500,500,500,500,1\r\n12:01,500,500,500,500,1\r\n12:02,10501,10502,10503,10600,1\r\n12:03,400,401,402,403,0\r\n",
    };
    int accepted = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = Mutated(seeds[round % std::size(seeds)], random);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ChartData data;
        const LoadOutcome outcome = LoadChart({path}, OffsetMode::AutomaticMinimum, data);
        const std::optional<ChartData> plain = PlainReading(text, date);
        SCOPED_TRACE("round " + std::to_string(round) + ", text: " + ::testing::PrintToString(text));
        // The loader must refuse exactly the texts the plain rules refuse.
        ASSERT_EQ(outcome.error.has_value(), !plain.has_value()) << outcome.error.value_or("accepted");
        if (outcome.error) {
            ++refused;
            // Every refusal names its line and the quoted path, and stays short.
            ASSERT_NE(outcome.error->find(" (line "), std::string::npos) << *outcome.error;
            ASSERT_NE(outcome.error->find("\"" + path + "\""), std::string::npos) << *outcome.error;
            ASSERT_LT(outcome.error->size(), 200 + path.size()) << *outcome.error;
        } else {
            ++accepted;
            ASSERT_EQ(Csv(data), Csv(*plain));
        }
    }
    std::printf("%d accepted, %d refused\n", accepted, refused);
    // Both counts must be large, so that neither branch goes untested.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
    fs::remove_all(dir);
}

} // namespace
