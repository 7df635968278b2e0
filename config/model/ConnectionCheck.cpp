/*
 * Turns the information read from a database into the text of the connection-check report:
 * dialect, ODS version and server version, then the access methods offered. It also records the
 * number of the most specific method: 0 for the Services API alone, 1 for Firebird, 2 for
 * InterBase's temporary tables.
 */
#include "ConnectionCheck.h"

namespace mirkal::config {
namespace {
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
} // namespace

ConnectionReport BuildConnectionReport(const DatabaseInfo& info) {
    ConnectionReport report;
    std::string methods = "\r\n\r\nAvailable Access methods:\r\n - Services API\r\n";
    report.accessMethod = 0;
    const bool firebird = Contains(info.version, "Firebird");
    if (firebird) {
        methods += " - Firebird API - isc_database_info\r\n";
        report.accessMethod = 1;
    } else if (info.odsMajor == 11 && (Contains(info.version, "V7") || Contains(info.version, "V8"))) {
        methods += " - InterBase 7.x/2007 - temp sys tables\r\n";
        report.accessMethod = 2;
    }
    report.text = "Dialect " + std::to_string(info.dialect) + "\r\n" + "ODS " + std::to_string(info.odsMajor) + "." +
                  std::to_string(info.odsMinor) + "\r\n" + info.version + methods;
    return report;
}

} // namespace mirkal::config
