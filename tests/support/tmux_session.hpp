// A program running in a real terminal for end-to-end tests: a detached tmux session on a
// private server (its socket in a temporary directory of its own), 80 x 25 unless told
// otherwise. Keys are sent
// with tmux's send-keys, the screen is read back with capture-pane, and waiting for a text is
// a bounded poll. The pane stays when its program ends, so the last screen can still be read;
// tmux then scrolls the pane up one row to mark it dead.
// When the object goes (also after a failed assertion) its own server is ended and its socket
// and directory removed; no other server is touched.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ondrel::testing {

class TmuxSession {
  public:
    // Starts command (run by the POSIX shell) in directory.
    TmuxSession(const std::string& command, const std::string& directory, int columns = 80,
                int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // False when tmux could not start the session.
    bool started() const { return started_; }

    // Text typed as it is (no key names).
    void type(const std::string& text) const;
    // tmux key names: "Enter", "Escape", "Left", "C-c", "F1", ...
    void press(const std::string& key) const;
    void resize(int columns, int rows) const;

    // The pane's rows, trailing blanks removed.
    std::vector<std::string> rows() const;
    // The rows joined with "\n", trailing empty rows removed.
    std::string screen() const;
    // Waits at most timeout_ms for the screen to hold text; true when it does.
    bool wait_for(const std::string& text, int timeout_ms = 10000) const;
    // Waits at most timeout_ms until condition holds for the pane's rows.
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& condition,
                    int timeout_ms = 10000) const;
    // Waits at most timeout_ms for the pane's program to end.
    bool wait_for_end(int timeout_ms = 10000) const;
    // The process id of the pane's program (the shell running the command).
    int pane_pid() const;

    // Runs a tmux command on this server; its standard output.
    std::string tmux(const std::string& arguments) const;

  private:
    std::string directory_;
    std::string socket_;
    bool started_ = false;
};

// The text in single quotes for the POSIX shell.
std::string shell_quoted(const std::string& text);

}  // namespace ondrel::testing
