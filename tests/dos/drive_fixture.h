// A source file as Make a Disk hands TOVA.EXE to the drive service, and a
// put of one onto a drive target.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "dos/drives.h"
#include "tests/dos/drive_calls.h"
#include "tests/support/disk_fixture.h"

namespace disktest {

// A source file holding `data`, open for reading, as Make a Disk hands
// TOVA.EXE to the drive service; get() is nullptr when it could not be made.
class SourceFile {
  public:
    explicit SourceFile(const std::string& data) : f_(std::tmpfile()) {
        if (f_ != nullptr &&
            (std::fwrite(data.data(), 1, data.size(), f_) != data.size() || std::fflush(f_) != 0)) {
            std::fclose(f_);
            f_ = nullptr;
        }
    }
    ~SourceFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    std::FILE* get() const { return f_; }

  private:
    std::FILE* f_;
};

// Puts `data` onto the drive target `target` as `name`.
inline bool put_at(const fs::path& target, std::string_view name, const std::string& data) {
    SourceFile source(data);
    return source.get() != nullptr && put_file_at(target, name, source.get());
}

}  // namespace disktest
