/*
 * Writes the service's notices to the systemd journal as entries when stderr is the journal's
 * stream, and otherwise to stderr as one line per notice.
 */
#include "collector/platform/linux/SystemJournal.h"

#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace mirkal {
namespace {

// $JOURNAL_STREAM holds "device:inode" of the journal's stream when systemd
// connected stderr to it.
bool StderrIsTheJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return false;
    unsigned long long device = 0, inode = 0;
    // Both numbers must parse, and stderr's device and inode must match them; a redirected stderr
    // falls back to plain writes.
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0) return false;
    return st.st_dev == device && st.st_ino == inode;
}

// The journal shows lines, not CR LF pairs.
std::string WithoutCarriageReturns(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (char c : text)
        if (c != '\r') lines += c;
    return lines;
}

} // namespace

SystemJournal::SystemJournal() : native_(StderrIsTheJournal()) {}

void SystemJournal::Notice(const std::string& message) {
    const std::string text = WithoutCarriageReturns(message);
    // A failed sd_journal_send falls through to the stderr write, so a notice the journal refuses
    // is still written.
    if (native_ && sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", LOG_INFO, nullptr) >= 0) return;
    const std::string whole = text + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

} // namespace mirkal
