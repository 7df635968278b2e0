/*
 * Owns a kernel handle in a move-only wrapper; null means empty.
 */
#pragma once
#include <windows.h>

#include <utility>

namespace mirkal {

// Owns one kernel handle and closes it when it goes.
class WindowsHandle {
public:
    WindowsHandle() = default;
    explicit WindowsHandle(HANDLE h) : h_(h) {}
    ~WindowsHandle() {
        if (h_) CloseHandle(h_);
    }
    WindowsHandle(WindowsHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    WindowsHandle& operator=(WindowsHandle&& other) noexcept {
        // Swapping hands the handle held before to the moved-from object, which closes it when it
        // is destroyed.
        std::swap(h_, other.h_);
        return *this;
    }
    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

} // namespace mirkal
