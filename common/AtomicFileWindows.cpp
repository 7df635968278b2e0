#include "common/AtomicFile.h"

#include <windows.h>

namespace mirkal {
namespace {

// Closes the handle on every path.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }
    bool Close() {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        const bool closed = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE h_;
};

} // namespace

// Windows has no file modes: the file takes its directory's permissions, and
// `mode` is not used. The error is the system's error code.
int WriteFileAtomically(const std::string& path, std::string_view text, unsigned /*mode*/) {
    const std::string temp = path + ".tmp" + std::to_string(GetCurrentProcessId());
    FileHandle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    auto fail = [&] {
        const DWORD saved = GetLastError();
        file.Close();
        DeleteFileA(temp.c_str());
        return static_cast<int>(saved);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        if (!WriteFile(file.get(), text.data() + done, chunk, &written, nullptr)) return fail();
        done += written;
    }
    if (!FlushFileBuffers(file.get())) return fail();
    if (!file.Close()) return fail();
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return fail();
    return 0;
}

} // namespace mirkal
