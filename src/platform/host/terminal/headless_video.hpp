// The headless video, used when standard input or standard output is not a terminal: it is
// how the shell is scripted and measured. Standard output receives the transcript of the run
// (transcript_writer.hpp); a second writer can keep the same transcript in a file.
#pragma once

#include <optional>

#include "platform/host/terminal/transcript_writer.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class HeadlessVideo : public Video, private RowObserver {
  public:
    // copy_fd: a further descriptor that receives the transcript, or -1.
    HeadlessVideo(int width, int height, int output_fd, int copy_fd = -1);
    ~HeadlessVideo() override;

    void changed() override;
    void show_now() override;
    // The final screen goes to the transcript, and all of it out.
    void finish();

    // For the handler of an ending signal (async-signal-safe): writes the record of the run
    // so far. False when that must wait; the video then writes it and ends the process by
    // the signal itself.
    bool record_for_signal(int signal_number);

  private:
    void row_leaving(std::span<const Cell> row) override;

    TranscriptWriter output_;
    std::optional<TranscriptWriter> copy_;
};

}  // namespace ondrel::platform::terminal
