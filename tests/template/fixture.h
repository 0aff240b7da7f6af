// Scratch directory plus the program as it is at start, with TMPPTR set as
// MAIN sets it first thing.
#pragma once

#include <cstring>
#include <string>

#include "cfgtova/mainloop.h"
#include "cfgtova/model.h"
#include "tests/support/files.h"

using support::read_file;
using support::write_file;

class TemplateTest : public support::InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_program();
        TMPPTR = &TEMPLATE;
    }
};

// A field's whole contents: its text, then only zero bytes up to its size.
template <std::size_t N>
::testing::AssertionResult holds(const char (&field)[N], const std::string& text) {
    if (text.size() >= N) return ::testing::AssertionFailure() << "expected text too long";
    std::string want = text;
    want.resize(N, '\0');
    const std::string got(field, N);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "field holds \"" << std::string(field, ::strnlen(field, N)) << "\" (" << N
           << " bytes), want \"" << text << "\" followed by zero bytes";
}
