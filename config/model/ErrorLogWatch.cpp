#include "ErrorLogWatch.h"

#include <optional>

#include "common/DateTime.h"
#include "common/InputFile.h"
#include "common/SystemErrorText.h"

namespace mirkal::config {
namespace {

// Last-write time as a local date-time value, to the millisecond.
bool LastWriteTime(const std::string& path, double& value) {
    const std::optional<FileFacts> facts = FactsOfPath(path);
    if (!facts) return false;
    value = ToDateTimeValue(LocalWriteTime(*facts));
    return true;
}

} // namespace

namespace {

// The log, opened for one read; closed on every way out.
class OpenLog {
public:
    explicit OpenLog(const std::string& path) : path_(path), file_(path) {}

    // Unavailable, Failed, or Read with size and file set and no bytes.
    ErrorLogPiece Start() {
        ErrorLogPiece piece;
        if (!file_.IsOpen()) return piece;
        const std::optional<FileFacts> facts = file_.Facts();
        if (!facts) return Failure(file_.Error(), piece);
        piece.status = ErrorLogPiece::Status::Read;
        piece.size = facts->size;
        piece.file = {facts->device, facts->index};
        return piece;
    }
    // Reads [begin, end) into the piece; the file may have grown meanwhile,
    // never past end.
    void Read(ErrorLogPiece& piece, std::uint64_t begin, std::uint64_t end) {
        piece.bytes.resize(static_cast<std::size_t>(end - begin));
        std::size_t got = 0;
        while (got < piece.bytes.size()) {
            const std::optional<std::size_t> n = file_.ReadAt(piece.bytes.data() + got, piece.bytes.size() - got, begin + got);
            if (!n) {
                Failure(file_.Error(), piece);
                return;
            }
            if (*n == 0) break;
            got += *n;
        }
        piece.bytes.resize(got);
        piece.begin = begin;
        piece.end = begin + got;
    }

private:
    ErrorLogPiece& Failure(int error, ErrorLogPiece& piece) const {
        piece.status = ErrorLogPiece::Status::Failed;
        piece.bytes.clear();
        piece.error = "Cannot read \"" + path_ + "\": " + SystemErrorText(error);
        return piece;
    }

    std::string path_;
    InputFile file_;
};

// A piece starts with a line: a line cut by its start is left out, unless
// the piece holds nothing else.
void FromLineStart(ErrorLogPiece& piece, bool startsLine) {
    if (startsLine) return;
    const auto nl = piece.bytes.find('\n');
    if (nl == std::string::npos || nl + 1 == piece.bytes.size()) return;
    piece.bytes.erase(0, nl + 1);
    piece.begin += nl + 1;
}

// A CR whose LF is not read yet waits for it.
void HoldBackLoneCr(ErrorLogPiece& piece) {
    if (!piece.bytes.empty() && piece.bytes.back() == '\r') {
        piece.bytes.pop_back();
        --piece.end;
    }
}

// Reads [begin, end) from a line start: one byte before begin tells whether
// a line starts there.
void ReadLines(OpenLog& log, ErrorLogPiece& piece, std::uint64_t begin, std::uint64_t end) {
    if (begin == 0) {
        log.Read(piece, 0, end);
        return;
    }
    log.Read(piece, begin - 1, end);
    if (piece.status != ErrorLogPiece::Status::Read || piece.bytes.empty()) return;
    const bool startsLine = piece.bytes.front() == '\n';
    piece.bytes.erase(0, 1);
    ++piece.begin;
    FromLineStart(piece, startsLine);
}

} // namespace

ErrorLogPiece ReadErrorLogTail(const std::string& path, std::uint64_t limit) {
    OpenLog log(path);
    ErrorLogPiece piece = log.Start();
    if (piece.status != ErrorLogPiece::Status::Read) return piece;
    ReadLines(log, piece, piece.size > limit ? piece.size - limit : 0, piece.size);
    HoldBackLoneCr(piece);
    return piece;
}

ErrorLogPiece ReadErrorLogBefore(const std::string& path, const ErrorLogFileId& file, std::uint64_t before,
                                 std::uint64_t limit) {
    OpenLog log(path);
    ErrorLogPiece piece = log.Start();
    if (piece.status != ErrorLogPiece::Status::Read) return piece;
    if (piece.file != file || piece.size < before) {
        piece.status = ErrorLogPiece::Status::Replaced;
        return piece;
    }
    ReadLines(log, piece, before > limit ? before - limit : 0, before);
    return piece;
}

ErrorLogPiece ReadErrorLogAdded(const std::string& path, const ErrorLogFileId& file, std::uint64_t from,
                                std::uint64_t limit) {
    OpenLog log(path);
    ErrorLogPiece piece = log.Start();
    if (piece.status != ErrorLogPiece::Status::Read) return piece;
    if (piece.file != file || piece.size < from || piece.size - from > limit) {
        piece.status = ErrorLogPiece::Status::Replaced;
        return piece;
    }
    log.Read(piece, from, piece.size);
    HoldBackLoneCr(piece);
    return piece;
}

std::string ErrorLogLines(std::string_view bytes, bool& endsWithBreak) {
    std::string lines;
    lines.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        lines += bytes[i];
    }
    endsWithBreak = !lines.empty() && lines.back() == '\n';
    if (endsWithBreak) lines.pop_back();
    return lines;
}

ErrorLogWatch::ErrorLogWatch(std::string path, const Clock& clock)
    : path_(std::move(path)), clock_(clock), stamp_(ToDateTimeValue(clock.Now())) {}

bool ErrorLogWatch::Poll() {
    double written = 0;
    // A missing file, or one whose time cannot be read, is no change.
    if (!LastWriteTime(path_, written)) return false;
    if (!(written > stamp_)) return false;
    stamp_ = ToDateTimeValue(clock_.Now());
    return true;
}

} // namespace mirkal::config
