#include "runtime/machine_parts.hpp"

#include "runtime/runtime.hpp"

namespace ondrel::runtime {

platform::Machine& machine_parts(Runtime& runtime) {
    return runtime.machine_;
}

platform::Machine& machine_parts(Channels& channels) {
    return channels.machine_;
}

platform::Video& console_video(Console& console) {
    return console.video_;
}

platform::Keyboard& console_keyboard(Console& console) {
    return console.keyboard_;
}

platform::DosConsoleOutput& channels_console_output(Channels& channels) {
    return channels.console_output_;
}

}  // namespace ondrel::runtime
