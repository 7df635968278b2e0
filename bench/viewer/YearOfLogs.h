#pragma once
// The generated year of logs the viewer benchmarks read (MIRKAL_BENCH_LOGS
// names another directory); made on first use.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> YearOfLogs() {
    namespace fs = std::filesystem;
    const char* configured = std::getenv("MIRKAL_BENCH_LOGS");
    const fs::path dir = configured ? configured : MIRKAL_BENCH_DATA;
    if (!fs::exists(dir)) {
        const std::string command = std::string("'") + MIRKAL_LOG_GENERATOR + "' '" + dir.string() + "' 366 2024-01-01";
        if (std::system(command.c_str()) != 0) std::exit(1);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tmd") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}
