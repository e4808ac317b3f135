/*
 * Starts real processes for tests, learns their numbers through a file, checks whether they have
 * ended and kills them. Background commands write at a time of their own, so wait_for_pids polls
 * the file until enough numbers are there. A tree from start_sample_tree has to go to
 * end_sample_tree, which kills it and reaps the test's own children.
 */
#include "support/background_processes.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ondrel::testing {

// exec puts sleep in the place of its sh under the same number, so the $$ written before names the
// sleep. An ignored SIGHUP stays ignored across exec.
const char* const leftover_jobs =
    "setsid sh -c 'echo $$ >> pids; exec sleep 100' &\n"
    "sh -c 'trap \"\" HUP; echo $$ >> pids; exec sleep 100' &\n"
    "nohup sh -c 'echo $$ >> pids; exec sleep 100' > /dev/null 2>&1 &\n"
    "(sh -c 'echo $$ >> pids; exec sleep 100' &)\n";

pid_t start_shell_command(const std::string& command, const TemporaryDirectory& directory) {
    std::string text = command;
    std::string sh = "sh";
    std::string dash_c = "-c";
    char* arguments[] = {sh.data(), dash_c.data(), text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the directory in the child only; the test process stays where it is.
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<pid_t> pids = pids_written(directory, file);
    while (pids.size() < count && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 5);
        pids = pids_written(directory, file);
    }
    return pids;
}

bool process_gone(pid_t pid) {
    // Signal 0 delivers nothing and only checks. A refusal for lack of permission still means that
    // the process exists, so only ESRCH counts.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool process_ended(pid_t pid) {
    if (process_gone(pid)) {
        return true;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state letter stands two characters after the parenthesis that closes the name. The name
    // may hold a parenthesis itself, hence the search from the end: in "7 (a)b) Z" it finds index
    // 6, and Z is at 8.
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'Z';
}

SampleTree start_sample_tree(const TemporaryDirectory& directory) {
    SampleTree tree;
    tree.zombie = ::fork();
    if (tree.zombie == 0) {
        ::_exit(0);
    }
    // WNOWAIT waits for the exit but leaves the child unreaped, so it is surely a zombie from here
    // on.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(tree.zombie), &info, WEXITED | WNOWAIT);
    tree.top = start_shell_command(
        "sleep 100 & echo $! >> pids; setsid sh -c 'sleep 100 & echo $! >> pids; wait' & "
        "echo $! >> pids; wait",
        directory);
    // The three numbers are the two sleeps and the inner shell; top does not write its own, so it
    // is added below.
    tree.running = wait_for_pids(directory, 3);
    tree.running.push_back(tree.top);
    std::sort(tree.running.begin(), tree.running.end());
    return tree;
}

void end_sample_tree(const SampleTree& tree) {
    // Must come before the waits, or waitpid would block until the sleeps run out.
    kill_all(tree.running);
    int status = 0;
    ::waitpid(tree.top, &status, 0);
    ::waitpid(tree.zombie, &status, 0);
}

void kill_all(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        // kill would take 0 as the caller's process group and -1 as every process it may signal; a
        // failed start leaves -1.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
}

}  // namespace ondrel::testing
