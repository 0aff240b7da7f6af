// A scratch folder for a whole benchmark run, made at its first use.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace bench {

inline const std::filesystem::path& scratch(const char* name) {
    static const std::filesystem::path dir = [name] {
        std::string templ =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        return std::filesystem::path(::mkdtemp(templ.data()));
    }();
    return dir;
}

}  // namespace bench
