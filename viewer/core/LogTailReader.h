#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "LocalZone.h"
#include "LogFileReader.h"
#include "LogSamples.h"

namespace mirkal::viewer {

// Follows one daily log while the collector appends to it: each Read takes
// only the bytes written since the last one and appends their complete
// lines as points. A last line without its line end yet (being written) is
// kept back and read once it is whole. The first Read reads the file from
// its start, so the followed day is loaded through this reader and never
// half a line is read as a sample. Lines are placed as the loader places
// them (LinePlacer), so a followed day equals a load of the whole day.
class LogTailReader {
public:
    explicit LogTailReader(std::string path, bool skipBadLines = false, const LocalZone& zone = ViewerZone());

    struct Update {
        std::size_t points = 0;    // appended by this Read
        std::size_t bytesRead = 0; // taken from the file by this Read
    };

    // Appends the new complete lines to `samples`, whose last file must be
    // this one (the first Read adds it). Unless bad lines are skipped (and
    // listed in the samples), on a bad line sets samples.error
    // naming the file and the line and returns false; the points before it
    // stay and later Reads stop there. A file shorter than what was read
    // (replaced, not appended to) is an error too: it needs a reload.
    bool Read(LogSamples& samples, Update& update);

    const std::string& path() const { return path_; }
    // Bytes of the file read so far, a kept-back torn line included.
    std::uint64_t offset() const { return offset_; }

private:
    std::string path_;
    bool skipBadLines_;
    const LocalZone& zone_;
    std::optional<LinePlacer> placer_;
    bool setBackNoted_ = false;
    bool started_ = false;
    bool failed_ = false;
    std::uint64_t offset_ = 0;
    std::string torn_;            // the start of a line without its end yet
    bool skipLineFeed_ = false;   // the last line ended in CR; a LF may follow
    std::uint32_t nextLine_ = 0;  // index of the next line in the file
    std::string buffer_;
};

// The path of the next day's log of the same database: the date in the
// name plus one day ("..._20240229.tmd" gives "..._20240301.tmd"); empty
// when the name holds no date.
std::string NextDayLogPath(const std::string& path);

} // namespace mirkal::viewer
