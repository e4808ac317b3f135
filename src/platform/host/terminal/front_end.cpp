/*
 * Chooses a front end by whether descriptors 0 and 1 are terminals, and builds it. make_front_end
 * runs the checks that can refuse the start first, then hands the opened transcript file to the
 * front end, which owns the descriptor its writer uses. In the terminal case a separate writer
 * observes the rows of the video's grid; in the headless case the video itself feeds both standard
 * output and the file. Both destructors call finish, and both front ends register a static
 * function with an untyped pointer for ending signals.
 */
#include "platform/host/terminal/front_end.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/host/host_calls.hpp"
#include "platform/host/processes/ending_signals.hpp"
#include "platform/host/terminal/headless_keyboard.hpp"
#include "platform/host/terminal/headless_video.hpp"
#include "platform/host/terminal/output_writes.hpp"
#include "platform/host/terminal/terminal_child_keys.hpp"
#include "platform/host/terminal/terminal_keyboard.hpp"
#include "platform/host/terminal/terminal_session.hpp"
#include "platform/host/terminal/terminal_video.hpp"
#include "platform/host/terminal/terminfo_entry.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;
constexpr int error_fd = 2;
// A start refused before the run begins, as for a wrong command line.
constexpr int refused_start_status = 2;

// Ends the start as a refused one: the message on standard error, nothing sent to the terminal.
[[noreturn]] void refuse_start(std::string refusal) {
    refusal += '\n';
    write_all(error_fd, refusal);
    std::exit(refused_start_status);
}

// The file named by --transcript, emptied, or the start refused.
UniqueFd open_transcript(const std::string& path) {
    UniqueFd fd(retry_interrupted([&] {
        // O_TRUNC discards an earlier transcript, O_CLOEXEC keeps the descriptor out of programs
        // the run executes, and O_NOCTTY stops a path that names a terminal from becoming the
        // controlling one.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    }));
    if (!fd.valid()) {
        refuse_start("ondrel: cannot write the transcript to '" + path +
                     "': " + std::strerror(errno));
    }
    return fd;
}

class TerminalFrontEnd : public FrontEnd {
  public:
    TerminalFrontEnd(int width, int height, TerminfoEntry entry, UniqueFd transcript_file)
        : transcript_file_(std::move(transcript_file)),
          session_(input_fd, output_fd, entry.features),
          video_(session_, width, height),
          child_keys_(entry.keys),
          keyboard_(session_, video_, std::move(entry.keys)) {
        if (transcript_file_.valid()) {
            transcript_.emplace(video_.grid(), transcript_file_.get());
            // The grid, the video and the session are given the address of the writer inside this
            // object, so the object must stay where it was built.
            video_.grid().set_row_observer(&*transcript_);
            video_.set_transcript(&*transcript_);
            session_.set_ending_record(record_for_signal, &*transcript_);
        }
    }
    ~TerminalFrontEnd() override { finish(); }

    Video& video() override { return video_; }
    Keyboard& keyboard() override { return keyboard_; }
    bool interactive() const override { return true; }
    ChildKeys* child_keys() override { return &child_keys_; }
    void finish() override {
        video_.finish();
        if (transcript_) {
            transcript_->finish();
        }
        session_.restore();
    }

  private:
    static bool record_for_signal(void* transcript, int signal_number) {
        return static_cast<TranscriptWriter*>(transcript)->record_for_signal(signal_number);
    }

    // Members are built in this order, whatever the initializer list says: child_keys_ gets
    // entry.keys before it is moved into keyboard_'s constructor. transcript_ comes last and is
    // destroyed first, before the grid and the descriptor it was made from.
    UniqueFd transcript_file_;
    TerminalSession session_;
    TerminalVideo video_;
    TerminalChildKeys child_keys_;
    TerminalKeyboard keyboard_;
    std::optional<TranscriptWriter> transcript_;
};

class HeadlessFrontEnd : public FrontEnd {
  public:
    HeadlessFrontEnd(int width, int height, UniqueFd transcript_file)
        : transcript_file_(std::move(transcript_file)),
          video_(width, height, output_fd, transcript_file_.get()),
          keyboard_(input_fd, video_),
          ending_(record_for_signal, &video_, false) {}
    ~HeadlessFrontEnd() override { finish(); }

    Video& video() override { return video_; }
    Keyboard& keyboard() override { return keyboard_; }
    bool interactive() const override { return false; }
    void finish() override { video_.finish(); }

  private:
    static bool record_for_signal(void* video, int signal_number) {
        return static_cast<HeadlessVideo*>(video)->record_for_signal(signal_number);
    }

    UniqueFd transcript_file_;
    HeadlessVideo video_;
    HeadlessKeyboard keyboard_;
    // Holds the address of video_; declared after it, this is destroyed before the video it points
    // to.
    EndingSignals ending_;
};

}  // namespace

std::unique_ptr<FrontEnd> make_front_end(int width, int height,
                                         const std::string& transcript_path) {
    // One redirected side is enough for the headless front end: with input from a file and output
    // on a terminal, this test is false.
    if (::isatty(input_fd) == 1 && ::isatty(output_fd) == 1) {
        TerminfoEntry entry = read_terminfo_entry(output_fd);
        // This check comes before open_transcript, whose O_TRUNC would otherwise empty an existing
        // file for a run that never starts.
        if (std::string refusal = terminal_refusal(entry); !refusal.empty()) {
            // Nothing has been sent to the terminal, and its modes are untouched.
            refuse_start(std::move(refusal));
        }
        UniqueFd transcript =
            transcript_path.empty() ? UniqueFd() : open_transcript(transcript_path);
        return std::make_unique<TerminalFrontEnd>(width, height, std::move(entry),
                                                  std::move(transcript));
    }
    UniqueFd transcript = transcript_path.empty() ? UniqueFd() : open_transcript(transcript_path);
    return std::make_unique<HeadlessFrontEnd>(width, height, std::move(transcript));
}

}  // namespace ondrel::platform::terminal
