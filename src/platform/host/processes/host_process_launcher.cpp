// DOS exec on the host: the child started on a pseudo-terminal of the screen's size, its
// session run until it has ended, and then whatever it left running ended too. See
// process.hpp.
#include "platform/host/processes/host_process_launcher.hpp"

#include <utility>

#include "platform/environment.hpp"
#include "platform/host/processes/child_session.hpp"
#include "platform/host/processes/child_signals.hpp"
#include "platform/host/processes/child_start.hpp"
#include "platform/host/processes/descendants.hpp"
#include "platform/video.hpp"

namespace ondrel::platform {

HostProcessLauncher::HostProcessLauncher(Video& video, ChildInput input, StartDirectory& directory,
                                         ChildKeys* keys)
    : video_(video), input_(input), directory_(directory), keys_(keys) {
    // Whatever a child leaves behind is handed to the shell when its parent ends, so that
    // the end of the launch can find it.
    become_child_subreaper();
}

DosStatus HostProcessLauncher::exec(const std::string& program, const CommandTail& tail,
                                    const Environment& environment) {
    DosResult<UniqueFd> directory = directory_.open_start_directory();
    if (!directory) {
        return directory.error();
    }
    ChildRequest request;
    request.program = program;
    request.arguments = interpreter_arguments(tail);
    request.environment = environment.strings();
    request.directory = directory->get();
    request.rows = video_.grid().height();
    request.columns = video_.grid().width();
    request.empty_input = input_ == ChildInput::none;
    if (!signals_) {
        // What the shell was started with and set up for itself stays so for the run.
        signals_ = signals_to_reset();
    }
    request.signals = *signals_;

    // Processes below the shell that were there before (printer commands) are not this
    // launch's.
    const std::vector<pid_t> earlier = current_children();
    SignalsForTheChild shell_keeps_running;
    DosResult<StartedChild> child = start_child(request);
    if (!child) {
        return child.error();
    }
    if (keys_ != nullptr) {
        keys_->start_child(environment.value("TERM").value_or(""));
    }
    run_child_session(video_, child->master.get(), child->pid, input_ == ChildInput::terminal,
                      keys_);
    // Closing the terminal hangs up the processes that still hold it; the rest are found.
    child->master.reset();
    end_processes_since(earlier);
    return {};
}

}  // namespace ondrel::platform
