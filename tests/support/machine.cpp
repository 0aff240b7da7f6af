#include "tests/support/machine.h"

#include "cfgtova/mainloop.h"

namespace support {

void FreshMachine::start_over() {
    pc::Host* const host = machine_ ? machine_->host : nullptr;
    machine_.reset();  // first, so that the new one takes its place
    machine_.emplace();
    pc::attach_host(host);
    reset_program();
}

void RecordingHost::wait_for_input() {
    screens.push_back(pc::display());
    cursors.push_back(pc::cursor());
    HeadlessHost::wait_for_input();
}

void RecordingHost::forget() {
    screens.clear();
    cursors.clear();
    presented.clear();
}

}  // namespace support
