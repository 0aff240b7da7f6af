// The signals that end the program wait while a file or a disk is changed
// in steps that a handler's exit between two of them would leave half done.
#pragma once

#include <signal.h>

namespace dos {

class EndingSignalsWait {
  public:
    EndingSignalsWait() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&ending, sig);
        held_ = ::pthread_sigmask(SIG_BLOCK, &ending, &saved_) == 0;
    }
    ~EndingSignalsWait() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    EndingSignalsWait(const EndingSignalsWait&) = delete;
    EndingSignalsWait& operator=(const EndingSignalsWait&) = delete;

  private:
    sigset_t saved_{};
    bool held_ = false;
};

}  // namespace dos
