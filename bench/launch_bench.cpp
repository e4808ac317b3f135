// Launch cost: «run true» typed at the shell's prompt, headless, from that prompt to the next
// one, beside the plain way to do the same work: open a pseudo-terminal, fork, exec
// `sh -c true` on it, read it to its end and wait for the child. Both are measured in turns in
// one run; the medians are compared. Goal: the shell takes at most 1.5 times the plain launch.
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/host/dos_file_system.hpp"
#include "platform/environment.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/host/ports.hpp"
#include "platform/host/process.hpp"
#include "platform/standard_devices.hpp"
#include "platform/video.hpp"
#include "shell/shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int rounds = 7;
constexpr int launches_per_round = 30;
constexpr double goal_ratio = 1.5;

// Types the same line again and again and notes when each prompt asks for its first key.
class RepeatingKeyboard : public ondrel::platform::Keyboard {
  public:
    RepeatingKeyboard(std::string line, int lines) : line_(std::move(line)), lines_left_(lines) {}

    bool key_available() override { return lines_left_ > 0; }
    std::optional<ondrel::platform::Key> read_key() override {
        if (position_ == 0) {
            prompts.push_back(Clock::now());
            if (lines_left_ == 0) {
                return std::nullopt;
            }
        }
        if (position_ < line_.size()) {
            return ondrel::platform::Key{static_cast<std::uint8_t>(line_[position_++]), 0};
        }
        position_ = 0;
        --lines_left_;
        return ondrel::platform::Key{13, 0x1C};
    }

    std::vector<Clock::time_point> prompts;

  private:
    std::string line_;
    int lines_left_;
    std::size_t position_ = 0;
};

class StillClock : public ondrel::platform::Clock {
  public:
    ondrel::platform::DosDate get_date() override { return {2003, 3, 9}; }
    ondrel::platform::DosTime get_time() override { return {7, 5, 9, 0}; }
    bool set_date(ondrel::platform::DosDate) override { return true; }
    bool set_time(ondrel::platform::DosTime) override { return true; }
};

// One whole shell run of «run true» lines; the time from each prompt to the next.
std::vector<double> shell_launches(const std::string& drive, int count) {
    ondrel::platform::Video video(80, 25);
    RepeatingKeyboard keyboard("run true", count);
    StillClock clock;
    ondrel::platform::Environment environment(
        {"COMSPEC=/bin/sh", "PATH=/usr/local/bin:/usr/bin:/bin"});
    ondrel::platform::HostPorts ports(ondrel::platform::PortBindings{});
    ondrel::platform::StandardDevices devices(video, ports, &keyboard);
    ondrel::platform::HostDosFileSystem dos(ondrel::platform::DriveMap{{'C', drive}}, devices);
    ondrel::platform::HostProcessLauncher launcher(video, ondrel::platform::ChildInput::none);
    ondrel::platform::Machine machine;
    machine.video = &video;
    machine.keyboard = &keyboard;
    machine.clock = &clock;
    machine.dos = &dos;
    machine.ports = &ports;
    machine.environment = &environment;
    machine.launcher = &launcher;
    ondrel::shell::run_shell(machine);
    std::vector<double> times;
    for (std::size_t i = 1; i < keyboard.prompts.size(); ++i) {
        times.push_back(Seconds(keyboard.prompts[i] - keyboard.prompts[i - 1]).count());
    }
    return times;
}

// The plain launch: pseudo-terminal, fork, exec, read to the end, wait.
double plain_launch() {
    const auto start = Clock::now();
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    int terminal = -1;
    if (openpty(&master, &terminal, nullptr, nullptr, &size) < 0) {
        std::perror("openpty");
        std::exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(terminal, TIOCSCTTY, 0);
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        close(master);
        close(terminal);
        execl("/bin/sh", "sh", "-c", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(terminal);
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return Seconds(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<double> plain;
    std::vector<double> shell;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < launches_per_round; ++i) {
            plain.push_back(plain_launch());
        }
        std::vector<double> times = shell_launches(pattern, launches_per_round);
        shell.insert(shell.end(), times.begin(), times.end());
    }
    std::filesystem::remove_all(pattern);
    const double plain_ms = median(plain) * 1000.0;
    const double shell_ms = median(shell) * 1000.0;
    const double ratio = shell_ms / plain_ms;
    std::printf(
        "launch «run true», headless, prompt to prompt: %.3f ms; plain pty fork/exec/wait of "
        "sh -c true: %.3f ms; ratio %.2f (goal <= %.1f) %s\n",
        shell_ms, plain_ms, ratio, goal_ratio, ratio <= goal_ratio ? "ok" : "SLOW");
    return ratio <= goal_ratio ? 0 : 1;
}
