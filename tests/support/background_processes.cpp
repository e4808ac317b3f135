#include "support/background_processes.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace ondrel::testing {

pid_t start_shell_command(const std::string& command, const TemporaryDirectory& directory) {
    std::string text = command;
    std::string sh = "sh";
    std::string dash_c = "-c";
    char* arguments[] = {sh.data(), dash_c.data(), text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.path().c_str());
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", &actions, nullptr, arguments, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::vector<pid_t> pids_written(const TemporaryDirectory& directory, const std::string& file) {
    std::vector<pid_t> pids;
    std::istringstream lines(directory.exists(file) ? directory.read_file(file) : "");
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            pids.push_back(static_cast<pid_t>(std::stoi(line)));
        }
    }
    return pids;
}

std::vector<pid_t> wait_for_pids(const TemporaryDirectory& directory, std::size_t count,
                                 const std::string& file) {
    std::vector<pid_t> pids = pids_written(directory, file);
    while (pids.size() < count) {
        ::poll(nullptr, 0, 5);
        pids = pids_written(directory, file);
    }
    return pids;
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void kill_all(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
}

}  // namespace ondrel::testing
