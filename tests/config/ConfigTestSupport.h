/*
 * Helpers for the configuration tests. They locate files in the test data directory, read, write
 * and append file bytes in binary mode so that CR LF line ends pass unchanged, and give each test
 * a private temporary directory.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace mirkal::config::test {

inline std::string DataFile(const std::string& name) { return std::string(MIRKAL_CONFIG_TEST_DATA) + "/" + name; }

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void AppendText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// A fresh directory per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        // Suite name, test name and process id keep concurrent runs apart; '/' is replaced so the
        // name stays one path component.
        path_ = std::filesystem::temp_directory_path() / ("mirkal-config-" + name + "-" + std::to_string(::getpid()));
        // Clears anything an earlier run with the same name left behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Ends with "/" so a file name can be appended directly.
    std::string Path() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace mirkal::config::test
