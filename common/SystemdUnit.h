#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace mirkal {

// The collector's service identity on systemd, shared by "mirkal INSTALL"
// and the configurator so both write the same unit.
inline constexpr std::string_view kServiceName = "MirkalSvc";
inline constexpr std::string_view kServiceUnitName = "MirkalSvc.service";
inline constexpr std::string_view kDefaultUnitDirectory = "/etc/systemd/system";
// How long systemd waits for a stop before it kills the collector.
inline constexpr int kStopTimeoutSeconds = 30;

// A word of an ExecStart= line: quoted, with "\" and "\"" escaped and "%"
// doubled, so blanks or specifiers in a path cannot change the command.
// Arguments also get "$" doubled: systemd expands variables in them, not in
// the program path.
enum class SystemdWord { ProgramPath, Argument };
std::string QuoteSystemdWord(std::string_view word, SystemdWord kind);

// executable: absolute path of mirkal; home: the directory it is to use for
// mirkal.ini and mirkal.log (none: beside the executable).
std::string SystemdUnitText(std::string_view executable, const std::optional<std::string>& home);

} // namespace mirkal
