// One printer port bound to a host destination: a file path to append to, or "|command" to
// pipe into (the command runs under the POSIX shell, its output thrown away so the screen
// stays whole). The destination is opened at the first byte and kept for the whole run.
//
// Host failures map to the INT 17h status bits: no space left (ENOSPC, e.g. /dev/full) is out
// of paper; a reader that has gone (EPIPE), EIO and every other failure is an I/O error. A
// destination that does not take a byte in time (a command that stops reading, a FIFO that is
// full or has no reader) is a printer that does not answer: time-out.
//
// At the end of the run the port is closed: a command gets the end of its input and is waited
// for, at most the printer time-out. It has printed when it ends with exit status 0; any other
// end (a failure status, a signal) is an I/O error, and one that has not ended in time is a
// time-out. What it leaves running is ended as a launch's processes are (descendants.hpp). A
// fault the port has already answered with is not answered again at the close.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/processes/process_calls.hpp"
#include "platform/ports.hpp"

namespace ondrel::platform {

class PrinterPort {
  public:
    PrinterPort() = default;
    PrinterPort(std::string binding, int timeout_ms)
        : binding_(std::move(binding)), timeout_ms_(timeout_ms) {}

    bool bound() const { return !binding_.empty(); }
    PrinterStatus send(std::uint8_t byte);
    // kept: the processes (with all below them) the close must leave alone, the other ports'
    // commands among them.
    PrinterStatus close(std::vector<pid_t> kept);
    // The running command, or -1.
    pid_t command() const { return command_; }

  private:
    bool piped() const { return binding_.front() == '|'; }
    int open_destination();
    int start_command();
    PrinterStatus answered(PrinterStatus status);

    std::string binding_;
    int timeout_ms_ = 10000;
    Descriptor fd_;
    pid_t command_ = -1;
    std::vector<pid_t> before_command_;  // the shell's children when the command started
    bool faulted_ = false;               // a fault has been answered
};

}  // namespace ondrel::platform
