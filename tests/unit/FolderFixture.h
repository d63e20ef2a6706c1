// Built-in function tests that run in a folder of their own, made empty for each test and removed
// after it, with secure mode off unless a test turns it on; and the two file helpers they use.
#pragma once
#include "FunctionFixture.h"
#include "services/Secure_Mode.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qx::test {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void Put(const fs::path &p, const std::string &text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

class InFolderTest : public FunctionTest {
protected:
    // prefix names the folder, with the process and the test, so parallel runs do not share one.
    explicit InFolderTest(const char *prefix) : prefix_(prefix) {}
    void SetUp() override {
        FunctionTest::SetUp();
        SetSecureMode(false);
        old_dir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / (std::string(prefix_) + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
        ForgetSecureMode();
    }
    fs::path old_dir_, dir_;

private:
    const char *prefix_;
};

} // namespace qx::test
