// The DOS/BIOS machine the shell runs on. The program builds one from the host parts; tests
// build their own from the test parts. The parts are not owned here. Every part is present in
// the program; a test may leave out the parts it does not use.
#pragma once

namespace ondrel::platform {

class Video;
class Keyboard;
class Clock;
class DosFileSystem;
class Ports;
class Environment;
class ProcessLauncher;

struct Machine {
    Video* video = nullptr;
    Keyboard* keyboard = nullptr;
    Clock* clock = nullptr;
    DosFileSystem* dos = nullptr;
    Ports* ports = nullptr;  // printer ports LPT1-3 (BIOS INT 17h) and serial ports COM1-4
    Environment* environment = nullptr;
    ProcessLauncher* launcher = nullptr;  // DOS exec (4Bh) of the command interpreter
};

}  // namespace ondrel::platform
