// A fresh scratch directory as the current directory of each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// SetUp makes a uniquely named directory and moves the process into it, so tests can use bare file
// names; TearDown moves back and deletes it with its contents. The current directory belongs to
// the whole process, so tests in one process must not run in parallel threads.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/cfgtova-template-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static void write_file(const std::string& name, const std::string& bytes) {
        // The unnamed stream closes at the end of this statement, so the bytes can be read back at
        // once.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The directory's entries, sorted; temporaries would show up here.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;

  private:
    std::filesystem::path old_;
};
