// Writes the unit of the installed collector to the file named by its
// argument, so the package carries the same unit, sandbox included, that
// "mirkal /INSTALL" writes for that copy.
#include <cstdio>
#include <fstream>

#include "common/HomeDirectory.h"
#include "common/SystemdUnit.h"

int main(int argc, char** argv) {
    using namespace mirkal;
    if (argc != 2) {
        std::fputs("usage: mirkal_unit_file OUTPUT\n", stderr);
        return 2;
    }
    const std::string executable = SystemLayout().programs + "mirkal";
    const ServiceSandbox sandbox = CollectorSandbox(executable, std::nullopt, SystemLayout(), std::nullopt);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << SystemdUnitText(executable, std::nullopt, sandbox);
    out.close();
    if (!out) {
        std::fprintf(stderr, "mirkal_unit_file: cannot write \"%s\"\n", argv[1]);
        return 1;
    }
    return 0;
}
