/*
 * Passes each row that leaves the grid, and each change, show and finish, to the standard output
 * writer and then to the optional copy, so both receive the same events in the same order.
 */
#include "platform/host/terminal/headless_video.hpp"

namespace ondrel::platform::terminal {

HeadlessVideo::HeadlessVideo(int width, int height, int output_fd, int copy_fd)
    : Video(width, height), output_(grid(), output_fd) {
    if (copy_fd >= 0) {
        copy_.emplace(grid(), copy_fd);
    }
    grid().set_row_observer(this);
}

HeadlessVideo::~HeadlessVideo() {
    // The grid belongs to the base class and outlives this part of the object, so it must not keep
    // a pointer to it.
    grid().set_row_observer(nullptr);
}

void HeadlessVideo::row_leaving(std::span<const Cell> row) {
    output_.row_leaving(row);
    if (copy_) {
        copy_->row_leaving(row);
    }
}

void HeadlessVideo::changed() {
    output_.changed();
    if (copy_) {
        copy_->changed();
    }
}

void HeadlessVideo::show_now() {
    output_.show_now();
    if (copy_) {
        copy_->show_now();
    }
}

void HeadlessVideo::finish() {
    output_.finish();
    if (copy_) {
        copy_->finish();
    }
}

bool HeadlessVideo::record_for_signal(int signal_number) {
    // Only one of the two can be in the middle of a change: the other writes its record now.
    const bool copy_done = !copy_ || copy_->record_for_signal(signal_number);
    // Called even when copy_done is false; a direct && of the two calls would skip this record.
    const bool output_done = output_.record_for_signal(signal_number);
    return copy_done && output_done;
}

}  // namespace ondrel::platform::terminal
