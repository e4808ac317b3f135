// The session loop of a running child. See child_session.hpp.
#include "platform/host/processes/child_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/host/processes/child_console.hpp"
#include "platform/host/processes/process_calls.hpp"
#include "platform/video.hpp"

namespace ondrel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the session waits, after the child has ended, for output of processes it left
// behind on the terminal: at most this long without output, and this long in all.
constexpr int drain_quiet_ms = 50;
constexpr auto drain_limit = std::chrono::milliseconds(1000);
// Without a pidfd the end of the child is looked for this often.
constexpr int exit_check_ms = 10;
// A stopped child is looked for this often (a pidfd tells only of its end).
constexpr int stop_check_ms = 250;
// How long the start of a key sequence waits for the rest before it is taken as it is (a lone
// ESC is the Esc key), as the shell's own keyboard waits.
constexpr int escape_wait_ms = 50;
// Keys are taken from the user only while fewer than this many wait for the child.
constexpr std::size_t key_backlog_limit = 4096;

// One running child: its terminal, its end, the keys for it.
class Session {
  public:
    Session(Video& video, int master, pid_t child, bool forward_keys, ChildKeys* keys)
        : video_(video),
          console_(video.grid()),
          master_(master),
          child_(child),
          keys_open_(forward_keys),
          keys_(keys) {
        exit_watch_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    }

    void run() {
        while (!exited_) {
            step();
        }
        drain();
        console_.finish();
        video_.changed();
    }

  private:
    void step() {
        std::array<pollfd, 3> fds{};
        int count = 0;
        int master_slot = -1;
        int keys_slot = -1;
        int exit_slot = -1;
        if (master_open_) {
            master_slot = count;
            fds[count++] = {master_, static_cast<short>(POLLIN | (to_child_.empty() ? 0 : POLLOUT)),
                            0};
        }
        if (keys_open_ && to_child_.size() < key_backlog_limit) {
            keys_slot = count;
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (exit_watch_.valid()) {
            exit_slot = count;
            fds[count++] = {exit_watch_.get(), POLLIN, 0};
        }
        int ready = ::poll(fds.data(), static_cast<nfds_t>(count), 0);
        if (ready == 0) {
            // Nothing more to draw for now: the screen is shown before waiting.
            video_.show_now();
            const bool settling = keys_ != nullptr && keys_->waiting();
            ready = ::poll(fds.data(), static_cast<nfds_t>(count),
                           settling              ? escape_wait_ms
                           : exit_watch_.valid() ? stop_check_ms
                                                 : exit_check_ms);
            if (ready == 0 && settling) {
                // No more bytes came: a lone ESC is the Esc key.
                send_keys(keys_->encode({}, console_.key_modes(), true));
            }
        }
        if (ready < 0 && errno != EINTR) {
            // The wait itself failed; the child is waited for without its terminal.
            wait_for_child(0);
            return;
        }
        if (master_slot >= 0 && ready > 0) {
            short events = fds[static_cast<std::size_t>(master_slot)].revents;
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
                read_output();
            }
            if ((events & POLLOUT) != 0) {
                write_to_child();
            }
        }
        if (keys_slot >= 0 && ready > 0 &&
            (fds[static_cast<std::size_t>(keys_slot)].revents & (POLLIN | POLLHUP | POLLERR)) !=
                0) {
            read_keys();
        }
        if (exit_slot < 0 || ready == 0 ||
            (ready > 0 && fds[static_cast<std::size_t>(exit_slot)].revents != 0)) {
            wait_for_child(WNOHANG);
        }
    }

    void read_output() {
        ssize_t n =
            retry_interrupted([&] { return ::read(master_, buffer_.data(), buffer_.size()); });
        if (n > 0) {
            console_.write(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
            to_child_ += console_.take_answers();
            video_.changed();
        } else if (n == 0 || errno != EAGAIN) {
            // EIO: every holder of the child's side has closed it.
            master_open_ = false;
        }
    }

    void write_to_child() {
        ssize_t n = ::write(master_, to_child_.data(), to_child_.size());
        if (n > 0) {
            to_child_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            to_child_.clear();
        }
    }

    void read_keys() {
        std::array<char, 1024> keys{};
        ssize_t n =
            retry_interrupted([&] { return ::read(STDIN_FILENO, keys.data(), keys.size()); });
        if (n > 0) {
            std::string_view typed(keys.data(), static_cast<std::size_t>(n));
            if (master_open_) {
                send_keys(keys_ != nullptr ? keys_->encode(typed, console_.key_modes(), false)
                                           : std::string(typed));
            } else if (typed.find('\x03') != std::string_view::npos) {
                // The child's terminal is gone but the child is not: Ctrl+C still reaches it.
                ::kill(-child_, SIGINT);
            }
        } else if (n == 0 || errno != EAGAIN) {
            keys_open_ = false;
        }
    }

    void send_keys(const std::string& bytes) {
        if (!bytes.empty() && master_open_) {
            to_child_.append(bytes);
            write_to_child();
        }
    }

    void wait_for_child(int options) {
        int status = 0;
        pid_t done =
            retry_interrupted([&] { return ::waitpid(child_, &status, options | WUNTRACED); });
        if (done == child_ && WIFSTOPPED(status)) {
            // There is no job control in DOS, and no one but the shell to resume the child: a
            // child stopped by Ctrl+Z or a stop signal goes on at once.
            ::kill(-child_, SIGCONT);
            return;
        }
        if (done == child_ || (done < 0 && errno == ECHILD)) {
            exited_ = true;
        }
    }

    // What the child wrote before it ended, and what processes it left behind write while
    // they keep writing, up to the limit; then the terminal is closed.
    void drain() {
        const auto deadline = Clock::now() + drain_limit;
        while (master_open_) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd fd{master_, POLLIN, 0};
            int ready =
                ::poll(&fd, 1, static_cast<int>(std::min<long>(drain_quiet_ms, left.count())));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                break;
            }
            read_output();
        }
    }

    Video& video_;
    ChildConsole console_;
    int master_;
    pid_t child_;
    Descriptor exit_watch_;
    bool master_open_ = true;
    bool keys_open_;
    ChildKeys* keys_;  // null: the keys go on as typed
    bool exited_ = false;
    std::string to_child_;
    std::array<char, 65536> buffer_{};
};

}  // namespace

void run_child_session(Video& video, int master, pid_t child, bool forward_keys, ChildKeys* keys) {
    Session session(video, master, child, forward_keys, keys);
    session.run();
}

}  // namespace ondrel::platform
