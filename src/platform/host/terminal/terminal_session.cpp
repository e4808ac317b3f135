// Raw mode and its restoration. The state the signal handlers read lives in one static block,
// filled before any handler is installed; the handlers touch nothing else.
#include "platform/host/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/host/terminal/output_writes.hpp"
#include "platform/host/terminal/terminfo_entry.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::array<int, 3> attention_signals = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int highest_signal = 64;

struct SignalState {
    int input_fd = -1;
    int output_fd = -1;
    termios saved{};
    termios raw{};
    int wake[2] = {-1, -1};
    volatile sig_atomic_t open = 0;    // a session exists
    volatile sig_atomic_t active = 0;  // raw mode is on and the terminal not yet put back
    volatile sig_atomic_t redraw = 0;
    volatile sig_atomic_t end_row = 1;
    volatile sig_atomic_t terminal_rows = 25;
    volatile sig_atomic_t wrap_switched = 0;  // the renderer writes a cell with wrap off
    std::array<struct sigaction, highest_signal + 1> previous{};
    std::array<bool, highest_signal + 1> installed{};
    bool exit_handler_registered = false;
    BeforeEnding record = nullptr;  // the transcript's last work, after the terminal is back
    void* record_context = nullptr;
};

SignalState state;

void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void append_decimal(char* buffer, std::size_t& length, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 11);
    while (count > 0) {
        buffer[length++] = digits[--count];
    }
}

void append_text(char* buffer, std::size_t& length, const char* text) {
    while (*text != '\0') {
        buffer[length++] = *text++;
    }
}

// Async-signal-safe: the terminal back as the host left it, the cursor below the last screen.
void emergency_restore() {
    if (state.active == 0) {
        return;
    }
    state.active = 0;
    int saved_errno = errno;
    char buffer[96];
    std::size_t length = 0;
    // CAN ends a sequence the interrupted output may have left half sent; then SGR 0, DECSTBM
    // for the whole screen, DECTCEM (cursor shown), and DECSET 7 (line wrap) where the
    // renderer switches wrap off around a write.
    append_text(buffer, length, "\x18\x1b[0m\x1b[r\x1b[?25h");
    if (state.wrap_switched != 0) {
        append_text(buffer, length, "\x1b[?7h");
    }
    append_text(buffer, length, "\x1b[");
    int rows = state.terminal_rows > 0 ? state.terminal_rows : 25;
    int row = state.end_row;
    append_decimal(buffer, length, row <= rows ? row : rows);
    // CUP, and ED 0 (a notice of a small terminal goes); LF below the last row.
    append_text(buffer, length, row <= rows ? "H\x1b[J" : "H\r\n");
    write_all(state.output_fd, buffer, length);
    ::tcsetattr(state.input_fd, TCSANOW, &state.saved);
    errno = saved_errno;
}

void wake_up() {
    int saved_errno = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(state.wake[1], &byte, 1);
    errno = saved_errno;
}

bool before_ending(void*, int signal_number) {
    emergency_restore();
    return state.record == nullptr || state.record(state.record_context, signal_number);
}

void on_attention_signal(int number, siginfo_t*, void*) {
    if (number == SIGTSTP) {
        int saved_errno = errno;
        emergency_restore();
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        struct sigaction ours = {};
        ::sigaction(SIGTSTP, &standard, &ours);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::raise(SIGTSTP);  // stops here; SIGCONT takes raw mode back
        ::sigaction(SIGTSTP, &ours, nullptr);
        errno = saved_errno;
        return;
    }
    if (number == SIGCONT && state.open != 0) {
        // The host's shell may have put its own modes on the terminal while we were stopped.
        ::tcsetattr(state.input_fd, TCSANOW, &state.raw);
        state.active = 1;
    }
    state.redraw = 1;
    wake_up();
}

void on_exit() {
    emergency_restore();
}

void install(int number, void (*handler)(int, siginfo_t*, void*), int extra_flags) {
    auto index = static_cast<std::size_t>(number);
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | extra_flags;
    sigemptyset(&action.sa_mask);
    if (::sigaction(number, nullptr, &state.previous[index]) != 0) {
        return;
    }
    // A signal the host told us to ignore (nohup, a background job) stays ignored.
    if ((state.previous[index].sa_flags & SA_SIGINFO) == 0 &&
        state.previous[index].sa_handler == SIG_IGN) {
        return;
    }
    if (::sigaction(number, &action, nullptr) == 0) {
        state.installed[index] = true;
    }
}

}  // namespace

TerminalSession::TerminalSession(int input_fd, int output_fd)
    : TerminalSession(input_fd, output_fd, read_terminfo_entry(output_fd).features) {}

TerminalSession::TerminalSession(int input_fd, int output_fd, TerminalFeatures features)
    : input_fd_(input_fd), output_fd_(output_fd), features_(features) {
    if (::tcgetattr(input_fd, &state.saved) != 0) {
        return;
    }
    state.input_fd = input_fd;
    state.output_fd = output_fd;
    state.wrap_switched = features_.insert_cells ? 0 : 1;
    termios raw = state.saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    state.raw = raw;
    if (::pipe(state.wake) == 0) {
        for (int fd : state.wake) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    TerminalSize now = size();
    state.terminal_rows = now.rows;
    state.end_row = now.rows + 1;
    state.installed.fill(false);
    state.record = nullptr;
    state.record_context = nullptr;
    state.open = 1;

    // The ending signals and the crash signals put the terminal back (ending_signals.hpp).
    ending_.emplace(before_ending, nullptr, true);
    for (int number : attention_signals) {
        install(number, on_attention_signal, 0);
    }
    if (!state.exit_handler_registered) {
        state.exit_handler_registered = std::atexit(on_exit) == 0;
    }
    if (::tcsetattr(input_fd, TCSADRAIN, &raw) == 0) {
        state.active = 1;
        active_ = true;
    }
}

TerminalSession::~TerminalSession() {
    restore();
}

void TerminalSession::restore() {
    if (state.open == 0) {
        return;
    }
    if (state.active != 0) {
        state.active = 0;
        ::tcsetattr(input_fd_, TCSADRAIN, &state.saved);
    }
    ending_.reset();
    state.record = nullptr;
    for (std::size_t number = 0; number < state.installed.size(); ++number) {
        if (state.installed[number]) {
            ::sigaction(static_cast<int>(number), &state.previous[number], nullptr);
            state.installed[number] = false;
        }
    }
    state.open = 0;
    for (int& fd : state.wake) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    active_ = false;
}

void TerminalSession::set_ending_record(BeforeEnding record, void* context) {
    state.record = nullptr;
    state.record_context = context;
    state.record = record;
}

int TerminalSession::wake_fd() const {
    return state.wake[0];
}

TerminalSize TerminalSession::size() const {
    winsize window{};
    if (::ioctl(output_fd_, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
        return {window.ws_row, window.ws_col};
    }
    return {};
}

void TerminalSession::write(std::string_view bytes) {
    if (!gone_ && !write_all(output_fd_, bytes)) {
        gone_ = true;  // hung up: nothing more can be shown
    }
}

bool TerminalSession::take_redraw_request() {
    if (state.wake[0] >= 0) {
        char drain[64];
        while (::read(state.wake[0], drain, sizeof drain) > 0) {
        }
    }
    if (state.redraw == 0) {
        return false;
    }
    state.redraw = 0;
    return true;
}

void TerminalSession::set_end_row(int row, int terminal_rows) {
    state.end_row = row;
    state.terminal_rows = terminal_rows;
}

}  // namespace ondrel::platform::terminal
