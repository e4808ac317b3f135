// ondrel: the composition root. The command line is read first (help, version and a refused
// start end here); then the host machine is built, the shell runs on it, and every end of
// the run is exit status 0.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/host_machine.hpp"
#include "platform/host/files/image_drive.hpp"
#include "platform/host/processes/process_limits.hpp"
#include "platform/host/processes/supervisor.hpp"
#include "platform/host/start_settings.hpp"
#include "shell/prompt_cycle.hpp"

namespace {

// Help and version are written as GNU tools write them: an answer that cannot be written (a
// full disk, a closed output) is a failure, exit status 1 with "write error".
int write_answer(const std::string& text) {
    errno = 0;
    bool written = std::fputs(text.c_str(), stdout) >= 0;
    written = std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
    if (written) {
        return 0;
    }
    const int error = errno;
    std::fprintf(stderr, "ondrel: write error%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return 1;
}

// The exit status when the command line answers without a run, or nothing to run the shell.
std::optional<int> answer_command_line(int argc, char** argv) {
    using ondrel::app::StartRequest;
    std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    StartRequest request = ondrel::app::parse_command_line(words);
    switch (request.action) {
        case StartRequest::Action::show_help:
            return write_answer(ondrel::app::help_text());
        case StartRequest::Action::show_version:
            return write_answer(ondrel::app::version_text());
        case StartRequest::Action::show_place:
            return write_answer(ondrel::app::place_text(request.place));
        case StartRequest::Action::refuse:
            // A refused start is the one way out that is not status 0: nothing was started.
            std::fprintf(stderr, "%s\n", request.refusal.c_str());
            return 2;
        case StartRequest::Action::run:
            break;
    }
    if (auto refusal = ondrel::platform::apply_start_settings(
            request.settings, ondrel::platform::image_drive_problem)) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 2;
    }
    if (auto refusal = ondrel::app::drives_refusal()) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = answer_command_line(argc, argv)) {
        return *status;
    }
    // Nothing the shell starts outlives it, however it ends.
    ondrel::platform::start_supervisor();
    // A write past the host's file-size limit is a failed write, not the end of the run.
    ondrel::platform::ignore_file_size_limit_signal();
    ondrel::app::HostMachine host;
    try {
        ondrel::shell::run_shell(host.machine());
    } catch (...) {
        // A failure of the program itself still leaves the user's terminal as it was, with
        // the last screen on it; then it takes its course.
        host.finish();
        throw;
    }
    host.finish();
    host.leave_for_exit();
    return 0;
}
