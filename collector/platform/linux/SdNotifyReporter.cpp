/*
 * Maps each state change to one sd_notify message: the start adds READY=1, the stop adds
 * STOPPING=1, and the others set only STATUS.
 */
#include "collector/platform/linux/SdNotifyReporter.h"

#include <systemd/sd-daemon.h>

namespace mirkal {

void SdNotifyReporter::Started() { sd_notify(0, "READY=1\nSTATUS=running"); }
void SdNotifyReporter::Paused() { sd_notify(0, "STATUS=paused"); }
void SdNotifyReporter::Continued() { sd_notify(0, "STATUS=running"); }
void SdNotifyReporter::Stopping() { sd_notify(0, "STOPPING=1\nSTATUS=stopping"); }

} // namespace mirkal
