#include "dos/status.h"

#include <cstring>

namespace dos {

std::string Failure::text() const {
    std::string why = !cause.empty() ? cause : error != 0 ? std::strerror(error) : "failed";
    return place.empty() ? why : place + ": " + why;
}

}  // namespace dos
