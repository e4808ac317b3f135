// DOS exec carried out as a POSIX fork and exec on a pseudo-terminal of the screen's size.
//
// "/C command" is handed to the POSIX interpreter as "-c command" and an empty tail starts it
// without arguments (interactively). The child starts in a session of its own with the
// pseudo-terminal as its controlling terminal and every signal at its default. Its output is
// drawn into the screen grid through a ChildConsole, at a bounded rate (Video::changed) and at
// once before the launcher waits (Video::show_now). Modes the child sets on its terminal stay
// on the pseudo-terminal and never reach the user's terminal. While the child runs, the shell
// ignores the job-control and pipe signals meant for it (SIGINT, SIGQUIT, SIGTSTP, SIGTTIN,
// SIGTTOU, SIGPIPE).
//
// A failure before or after the fork (the child reports its failed chdir or exec through a
// close-on-exec pipe) is answered with the DOS code of exec. A child that stops (Ctrl+Z, a
// stop signal) is resumed, since nothing else could resume it. When the child has ended, what
// is left to read is drawn, waiting at most a short while for processes it left behind that
// still hold the terminal; then the terminal is closed, which hangs them up.
//
// Nothing the child started outlives the launch: the shell is the reaper of its children's
// descendants, and when the child has ended every process it left below the shell (in its
// own process group or session, ignoring the hang-up, stopped) is hung up, killed after a
// short grace if it is still running, and reaped (see descendants.hpp).
//
// How the host machine builds it: one launcher for the run, on the host Video, set as
// Machine::launcher.
//   - terminal front end: HostProcessLauncher(video, ChildInput::terminal). While a child
//     runs, the launcher itself reads standard input (fd 0, already in raw mode; the keyboard
//     holds no unread bytes) and passes every byte on raw to the child, so Ctrl+C reaches the
//     child through its terminal's line discipline.
//   - headless front end and tests: HostProcessLauncher(video, ChildInput::none). The child's
//     standard input is empty (/dev/null); standard input of the shell is not touched. Rows
//     the child scrolls off the screen reach the grid's RowObserver (the transcript).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/processes/child_keys.hpp"
#include "platform/host/processes/child_signals.hpp"
#include "platform/host/processes/interpreter_arguments.hpp"
#include "platform/host/start_directory.hpp"
#include "platform/process.hpp"

namespace ondrel::platform {

class Video;

// Where the child's keys come from.
enum class ChildInput : std::uint8_t {
    terminal,  // the user's keys, read raw from standard input while the child runs
    none,      // an empty input (headless runs and tests)
};

class HostProcessLauncher final : public ProcessLauncher {
  public:
    // The child starts where directory says, asked at each launch; with terminal input the
    // user's keys are encoded for it by keys (as typed where there are none).
    HostProcessLauncher(Video& video, ChildInput input, StartDirectory& directory,
                        ChildKeys* keys = nullptr);

    DosStatus exec(const std::string& program, const CommandTail& tail,
                   const Environment& environment) override;

  private:
    Video& video_;
    ChildInput input_;
    StartDirectory& directory_;
    ChildKeys* keys_;
    std::optional<SignalsToReset> signals_;  // read at the first launch
};

}  // namespace ondrel::platform
