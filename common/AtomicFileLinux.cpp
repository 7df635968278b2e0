#include "common/AtomicFile.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirkal {
namespace {

// A symbolic link is followed to the file it names, so the link stays a link
// and its target gets the new text. The hop limit stops a loop of links.
std::string FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(current, ec)) break;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

} // namespace

int WriteFileAtomically(const std::string& linkOrPath, std::string_view text, unsigned mode) {
    const std::string path = FollowLinks(linkOrPath);
    // Only a regular file is replaced: a link to a device (a masked unit
    // names /dev/null) must not have root put a file in the device's place.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return EINVAL;
    // A file shared with a service's group (root:mirkal 0640 under
    // /etc/mirkal) keeps that group and its read access; a file of the
    // writer's own group gets `mode` alone.
    struct stat old {};
    const bool sharedWithGroup =
        ::stat(path.c_str(), &old) == 0 && old.st_gid != ::getegid() && (old.st_mode & S_IRGRP) != 0;
    if (sharedWithGroup) mode |= S_IRGRP;
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    auto fail = [&](bool open) {
        const int saved = errno;
        if (open) ::close(fd);
        ::unlink(temp.c_str());
        return saved;
    };
    // Only the owner, or root, may hand the file to that group; otherwise it stays private.
    if (sharedWithGroup && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~S_IRGRP;
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(true);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(true);
    if (::close(fd) != 0) return fail(false);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(false);
    return 0;
}

} // namespace mirkal
