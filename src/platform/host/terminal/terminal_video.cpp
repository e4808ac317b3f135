/*
 * Draws the grid through the renderer into out_ and hands those bytes to the session, rationing
 * the redraws that changed() asks for but not those of show_now() or finish().
 */
#include "platform/host/terminal/terminal_video.hpp"

namespace ondrel::platform::terminal {

TerminalVideo::TerminalVideo(TerminalSession& session, int width, int height)
    : Video(width, height), session_(session), renderer_(session.features()) {
    TerminalSize size = session.size();
    renderer_.set_terminal_size(size.rows, size.columns);
}

void TerminalVideo::changed() {
    if (transcript_ != nullptr) {
        transcript_->changed();
    }
    auto now = std::chrono::steady_clock::now();
    if (now - interval_start_ >= std::chrono::milliseconds(refresh_interval_ms)) {
        interval_start_ = now;
        refreshes_in_interval_ = 0;
    }
    // A fifth change 10 ms into an interval is not drawn here; it stays in the grid until a later
    // refresh() picks it up.
    if (refreshes_in_interval_ < refreshes_per_interval) {
        ++refreshes_in_interval_;
        refresh();
    }
}

void TerminalVideo::show_now() {
    refresh();
    if (transcript_ != nullptr) {
        transcript_->show_now();
    }
}

void TerminalVideo::refresh() {
    if (finished_) {
        return;
    }
    // The request is cleared before the size is read, so a resize landing in between raises it
    // again for the next refresh.
    if (session_.take_redraw_request()) {
        TerminalSize size = session_.size();
        renderer_.set_terminal_size(size.rows, size.columns);
        renderer_.invalidate();
    }
    renderer_.render(grid(), out_);
    if (!out_.empty()) {
        session_.write(out_);
        out_.clear();
        session_.set_end_row(renderer_.end_row(), renderer_.terminal_rows());
    }
}

void TerminalVideo::finish() {
    if (finished_) {
        return;
    }
    // Must run before finished_ is set, because refresh() returns at once afterwards.
    refresh();
    renderer_.finish(out_);
    session_.write(out_);
    out_.clear();
    finished_ = true;
}

}  // namespace ondrel::platform::terminal
