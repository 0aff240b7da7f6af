// How the DOS services say that something failed: what went wrong and
// where, as a message needs it. Success carries nothing.
#pragma once

#include <string>
#include <utility>

namespace dos {

struct Failure {
    int error = 0;      // errno where the system said it, else 0
    std::string cause;  // our own words where no errno says it; else empty
    std::string place;  // the file, folder, image or device it concerns

    // The cause, strerror(error) when ours is empty.
    std::string reason() const;
    // "place: reason".
    std::string text() const;
};

// Success, or a Failure.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Failure failure) : failed_(true), failure_(std::move(failure)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const { return failure_; }

  private:
    bool failed_ = false;
    Failure failure_;
};

// Shorthands for the two kinds of failure.
inline Failure system_failure(int error, std::string place) {
    return {error, {}, std::move(place)};
}
inline Failure failure(std::string cause, std::string place) {
    return {0, std::move(cause), std::move(place)};
}

}  // namespace dos
