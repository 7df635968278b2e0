/*
 * Builds the same FileFacts, LocalWriteTime and InputFile on a Windows file HANDLE, which is kept
 * in an integer field; GetLastError codes go to error_. FactsOfPath opens the path through
 * InputFile, so a path that cannot be opened gives no facts. Write times are converted in both
 * directions between FILETIME ticks counted from 1601 and seconds counted from 1970.
 */
#include "common/InputFile.h"

#include <windows.h>

namespace mirkal {
namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

FileFacts FactsOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileFacts facts;
    // Any file that is neither a directory nor a device counts as regular at this point; Facts
    // narrows this further by the handle's type.
    facts.regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    facts.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.device = info.dwVolumeSerialNumber;
    facts.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Hundreds of nanoseconds since 1601.
    const std::uint64_t ticks =
        (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    // Whole seconds are taken from 1601 and then moved to 1970. For example, ticks of
    // 116444736000000000 give 11644473600 seconds, which is 0. The remainder in 100-ns units times
    // 100 gives nanoseconds.
    facts.writtenSeconds = std::int64_t(ticks / 10000000) - kSecondsFrom1601To1970;
    facts.writtenNanoseconds = std::uint32_t(ticks % 10000000) * 100;
    return facts;
}

HANDLE Open(const std::string& path) {
    // Backup semantics open a directory too, whose facts then tell what it is.
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

std::optional<FileFacts> FactsOfPath(const std::string& path) {
    InputFile file(path);
    return file.Facts();
}

LocalDateTime LocalWriteTime(const FileFacts& facts) {
    // Reverses FactsOf: seconds are moved back to the 1601 base and scaled to 100-ns units.
    // Nanoseconds below 100 are lost.
    const std::uint64_t ticks = std::uint64_t(facts.writtenSeconds + kSecondsFrom1601To1970) * 10000000 +
                                facts.writtenNanoseconds / 100;
    const FILETIME utc{DWORD(ticks), DWORD(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME t{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &t);
    // SYSTEMTIME already holds the calendar year and a month counted from 1, so unlike tm no
    // offsets are added.
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

InputFile::InputFile(const std::string& path) : handle_(reinterpret_cast<std::intptr_t>(Open(path))) {
    if (!IsOpen()) error_ = static_cast<int>(GetLastError());
}

InputFile::~InputFile() {
    if (IsOpen()) CloseHandle(HandleOf(handle_));
}

// CreateFileA signals failure with INVALID_HANDLE_VALUE rather than null, so that is the value
// tested.
bool InputFile::IsOpen() const { return HandleOf(handle_) != INVALID_HANDLE_VALUE; }

std::optional<FileFacts> InputFile::Facts() {
    if (!IsOpen()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(HandleOf(handle_), &info)) {
        error_ = static_cast<int>(GetLastError());
        return std::nullopt;
    }
    FileFacts facts = FactsOf(info);
    // A pipe or a console has no file information of a disk file.
    facts.regular = facts.regular && GetFileType(HandleOf(handle_)) == FILE_TYPE_DISK;
    return facts;
}

std::optional<std::size_t> InputFile::ReadAt(char* to, std::size_t size, std::uint64_t offset) {
    if (!IsOpen()) return std::nullopt;
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    // ReadFile takes a DWORD count, so one call asks for at most 1 GiB (1 << 30 bytes). The count
    // returned tells how much was actually read.
    const DWORD chunk = size > (1u << 30) ? DWORD(1u << 30) : DWORD(size);
    if (ReadFile(HandleOf(handle_), to, chunk, &got, &at)) return got;
    const DWORD error = GetLastError();
    // Reading at or past the end through an OVERLAPPED offset fails with ERROR_HANDLE_EOF. It is
    // turned into a count of 0, as pread gives on Linux.
    if (error == ERROR_HANDLE_EOF) return 0;
    error_ = static_cast<int>(error);
    return std::nullopt;
}

} // namespace mirkal
