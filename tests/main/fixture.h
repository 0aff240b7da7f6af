// A scratch folder that is the current directory, holding a dialer TOVA.EXE
// and the board's template NIGHTOWL.TPL, with neither drive variable set.
#pragma once

#include <string>
#include <vector>

#include "tests/main/program.h"
#include "tests/support/disk_fixture.h"

namespace maintest {

namespace fs = std::filesystem;
using disktest::image_file;
using disktest::image_listing;
using disktest::make_image;
using support::pattern;
using support::read_file;
using support::write_file;

inline const std::string kExe = pattern(70000, 24);

// A board that dials one number and supplies an account.
inline constexpr const char* kNightOwl =
    "   BBS Name: Night Owl BBS\r\n"
    "Dial Number: 1 (212) 555-0199\r\n"
    " City,State: \r\n"
    "      Local: \r\n"
    "  Same Area: \r\n"
    "  Long Dist: \r\n"
    "    User-ID: olduser\r\n"
    "   Password: oldpw\r\n"
    "Show Logon?: Yes\r\n"
    "Dial Prefix: ?\r\n"
    "Init String: ATZ\r\n";

class Here : public disktest::Scratch {
  protected:
    void SetUp() override {
        Scratch::SetUp();
        write_file(dir_ / "TOVA.EXE", kExe);
        write_file(dir_ / "NIGHTOWL.TPL", kNightOwl);
    }

    // The program run here with `args`, standard input `input` and `env`.
    static Ran cfgtova(std::vector<std::string> args, std::string input = "",
                       std::vector<std::string> env = {}) {
        Start start;
        start.args = std::move(args);
        start.input = std::move(input);
        start.env = std::move(env);
        return run_program(start);
    }
};

}  // namespace maintest
