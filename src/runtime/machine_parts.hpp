// The machine behind the run-time services, for the services alone. Commands and the shell
// reach the machine only through the services; the build refuses this header to them.
#pragma once

#include "platform/bios_teletype.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/video.hpp"

namespace ondrel::runtime {

struct Runtime;
class Channels;
class Console;

platform::Machine& machine_parts(Runtime& runtime);
platform::Machine& machine_parts(Channels& channels);
// The screen grid and the keyboard the console draws on and reads from (the line editor, the
// command interpreter).
platform::Video& console_video(Console& console);
platform::Keyboard& console_keyboard(Console& console);
// The DOS console output that "CONS:" writes through (TAB expansion, then the teletype).
platform::DosConsoleOutput& channels_console_output(Channels& channels);

}  // namespace ondrel::runtime
