#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChartData.h"

namespace mirkal::viewer {

// What one load leaves besides the points.
struct LoadOutcome {
    // How far "Next" moved from the first to the last parsed line of the
    // last file read to its end; empty when no such file.
    std::optional<std::int64_t> nextMove;
    // The first failure, which stopped the load; the points read before it stay.
    std::optional<std::string> error;
};

// Turns daily transaction logs into the six series. Each line
// "hh:mm,oit,ost,oat,next[,active]" becomes one point of every series at the
// file's date plus the line's time.
class TransactionLogLoader {
public:
    explicit TransactionLogLoader(OffsetMode mode) : mode_(mode) {}
    ~TransactionLogLoader();
    TransactionLogLoader(const TransactionLogLoader&) = delete;
    TransactionLogLoader& operator=(const TransactionLogLoader&) = delete;

    // Clears `data`, then reads the files in the given order.
    LoadOutcome Load(const std::vector<std::string>& paths, ChartData& data);

private:
    // Appends one file's points; `sharedBase` is the offset of the whole load
    // in absolute mode (0 while not yet set).
    bool LoadLogFile(const std::string& path, std::int64_t& sharedBase, ChartData& data, LoadOutcome& outcome);
    bool ReadWholeFile(const std::string& path, std::string& error);

    OffsetMode mode_;
    // The file's text, reused across files; kept uninitialised beyond what
    // was read and followed by kPadding NUL bytes, so the parser may look
    // ahead a whole word without bounds checks.
    // Most files are mapped instead (no copy); text_ points at either.
    void ReleaseMapping();
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    const char* text_ = nullptr;
    std::size_t length_ = 0;
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
};

// Decimal integer with an optional sign, within 64 bits; nothing else.
bool ParseCounter(const char* begin, const char* end, std::int64_t& value);

} // namespace mirkal::viewer
