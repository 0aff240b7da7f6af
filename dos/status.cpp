/*
 * Puts a failure into words for a message.
 */
#include "dos/status.h"

#include <cstring>

namespace dos {

// A cause outranks errno; with neither, "failed" keeps the text from being empty.
std::string Failure::reason() const {
    return !cause.empty() ? cause : error != 0 ? std::strerror(error) : "failed";
}

std::string Failure::text() const {
    return place.empty() ? reason() : place + ": " + reason();
}

}  // namespace dos
