// Child processes: DOS exec (INT 21h 4Bh, AL=0) of a program with a command tail.
//
// The DOS command tail is a length byte, the text and a carriage return. The child starts in
// the given host directory with the environment block as it stands; its output is drawn into
// the screen grid, and the launcher waits until it has ended.
//
// A failure to start is answered with the DOS code of exec: 2 program missing, 3 directory
// missing, 8 too little memory (or handles), 5 anything else, such as a program that is not
// executable. The child's exit status is not looked at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_error.hpp"

namespace ondrel::platform {

class Environment;

// The command tail of DOS exec: a length byte, at most 127 characters of text, a carriage
// return.
class CommandTail {
  public:
    static constexpr std::size_t max_text_length = 127;

    CommandTail() : CommandTail(std::string_view{}) {}
    // Text beyond the tail's room is cut off.
    explicit CommandTail(std::string_view text);

    const std::string& bytes() const { return bytes_; }
    std::string_view text() const;

  private:
    std::string bytes_;
};

class ProcessLauncher {
  public:
    ProcessLauncher() = default;
    virtual ~ProcessLauncher() = default;
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    // Runs program (a host path; a relative one is taken from the current directory) with the
    // tail, in the current directory of the current drive, with the environment's strings, and
    // waits until it has ended. Where there is no current directory now (removed since), the
    // answer is 3 and nothing runs.
    virtual DosStatus exec(const std::string& program, const CommandTail& tail,
                           const Environment& environment) = 0;
};

}  // namespace ondrel::platform
