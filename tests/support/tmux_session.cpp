// The tmux harness: every tmux command runs through popen with its arguments quoted for the
// shell, against the private socket and without any user configuration (-f /dev/null).
#include "support/tmux_session.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace ondrel::testing {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(20);

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0,
// and once more after the last sleep. The wait can overrun by one interval plus the time the
// condition takes.
template <typename Condition>
bool poll_until(Condition condition, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace

// Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A directory of the session's own for its socket: tmux leaves the socket file behind when
// its server ends, so the directory goes with the session.
std::string private_directory() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string pattern = (error ? std::filesystem::path("/tmp") : base) / "ondrel-tmux-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real name. An empty string
    // reports failure.
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

TmuxSession::TmuxSession(const std::string& command, const std::string& directory, int columns,
                         int rows)
    : directory_(private_directory()), socket_(directory_ + "/socket") {
    // Without a directory started_ stays false and the destructor has nothing to end or remove.
    if (directory_.empty()) {
        return;
    }
    // The options come first, so the pane has its full size from the start (no status row).
    std::string start =
        "start-server \\; set-option -g status off \\; set-option -g remain-on-exit on "
        "\\; new-session -d -s e2e -x " +
        std::to_string(columns) + " -y " + std::to_string(rows) + " -c " + shell_quoted(directory) +
        " " + shell_quoted(command) + " \\; display-message -p started";
    // tmux() gives no exit status, so the printed word is the proof: tmux drops the rest of a
    // command sequence after an error, and the message comes last.
    started_ = tmux(start).find("started") != std::string::npos;
}

TmuxSession::~TmuxSession() {
    if (directory_.empty()) {
        return;
    }
    // The server is reached through its socket, so it has to be ended before the directory is
    // removed.
    tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// The arguments go into the shell command as they are, so callers quote what needs it. Error
// output is dropped, and a failed command mostly shows as an empty result.
std::string TmuxSession::tmux(const std::string& arguments) const {
    std::string command =
        "tmux -S " + shell_quoted(socket_) + " -f /dev/null " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, got);
        }
        ::pclose(pipe);
    }
    return output;
}

void TmuxSession::type(const std::string& text) const {
    // -l makes tmux send the text literally: "Enter" is five letters here, but the key in press().
    tmux("send-keys -t e2e -l " + shell_quoted(text));
}

void TmuxSession::press(const std::string& key) const {
    tmux("send-keys -t e2e " + shell_quoted(key));
}

void TmuxSession::resize(int columns, int rows) const {
    tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::vector<std::string> TmuxSession::rows() const {
    std::string text = tmux("capture-pane -p -t e2e");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is still taken; start then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string TmuxSession::screen() const {
    std::vector<std::string> lines = rows();
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? "\n" : "") + lines[i];
    }
    return text;
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) const {
    // The screen is captured anew for each try. Its rows are trimmed, so text that ends in a blank
    // is not found at the end of a row, and text over two rows needs "\n" between them.
    return poll_until([&] { return screen().find(text) != std::string::npos; }, timeout_ms);
}

bool TmuxSession::wait_until(const std::function<bool(const std::vector<std::string>&)>& condition,
                             int timeout_ms) const {
    return poll_until([&] { return condition(rows()); }, timeout_ms);
}

bool TmuxSession::wait_for_end(int timeout_ms) const {
    // The answer counts only if its first character is 1, so empty output from a failed command
    // reads as still running. The format is quoted because # would start a shell comment.
    return poll_until(
        [&] { return tmux("display-message -p -t e2e '#{pane_dead}'").rfind('1', 0) == 0; },
        timeout_ms);
}

int TmuxSession::pane_pid() const {
    // Gives 0 when tmux prints no number.
    return std::atoi(tmux("display-message -p -t e2e '#{pane_pid}'").c_str());
}

}  // namespace ondrel::testing
