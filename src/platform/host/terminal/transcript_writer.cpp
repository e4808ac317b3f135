#include "platform/host/terminal/transcript_writer.hpp"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/host/processes/ending_signals.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::size_t flush_threshold = std::size_t{64} * 1024;
// The record of a run ended by a signal waits at most this long, each time, for the reader to
// take more; a reader that has stopped reading does not keep the process from its end.
constexpr int record_wait_ms = 1000;
// A pipe takes a write of this size whole once it has room.
constexpr std::size_t record_piece = 4096;

// The clock the flush interval is kept by. It is asked at every change of the screen, so it is
// the coarse one: a read costs less than a finer clock, and its few milliseconds of grain are
// nothing beside the interval.
std::chrono::nanoseconds coarse_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Async-signal-safe: poll(2) and write(2) only.
bool write_bounded(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        pollfd out{fd, POLLOUT, 0};
        int ready = ::poll(&out, 1, record_wait_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return false;
        }
        ssize_t written = ::write(fd, bytes, length < record_piece ? length : record_piece);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}

}  // namespace

TranscriptWriter::Busy::Busy(TranscriptWriter& writer)
    : writer_(writer), outermost_(writer.busy_ == 0) {
    writer_.busy_ = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

TranscriptWriter::Busy::~Busy() {
    if (!outermost_) {
        return;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // While the record is written the writer stays busy, so a second signal cannot write it
    // again. Once not busy, a signal is the handler's to deal with; one that came just before
    // found the writer busy and waits here.
    if (writer_.waiting_signal_ == 0) {
        writer_.busy_ = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (writer_.waiting_signal_ == 0) {
            return;
        }
        writer_.busy_ = 1;
    }
    writer_.write_record();
    end_by_signal(writer_.waiting_signal_);
    writer_.busy_ = 0;
}

TranscriptWriter::TranscriptWriter(const CellGrid& grid, int output_fd)
    : grid_(grid),
      output_fd_(output_fd),
      screen_room_(transcript_row_room(grid.width()) * static_cast<std::size_t>(grid.height())) {}

void TranscriptWriter::row_leaving(std::span<const Cell> row) {
    Busy busy(*this);
    // The room made for the screen takes the row first: appending it costs one copy.
    const std::size_t length = format_transcript_line(row, glyphs_, screen_room_.data());
    transcript_.append(screen_room_.data(), length);
    transcript_ += '\n';
    if (transcript_.size() >= flush_threshold) {
        flush();
    }
}

void TranscriptWriter::changed() {
    if (transcript_.empty()) {
        return;
    }
    if (coarse_now() - last_flush_ >= std::chrono::milliseconds(flush_interval_ms)) {
        flush();
    }
}

void TranscriptWriter::show_now() {
    flush();
}

void TranscriptWriter::flush() {
    Busy busy(*this);
    // A signal that has to wait stops the writing (the handler does not restart the call),
    // and the end of the Busy writes what is left.
    while (gone_ == 0 && written_ < transcript_.size() && waiting_signal_ == 0) {
        ssize_t written =
            ::write(output_fd_, transcript_.data() + written_, transcript_.size() - written_);
        if (written >= 0) {
            written_ += static_cast<std::size_t>(written);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd out{output_fd_, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else if (errno != EINTR) {
            gone_ = 1;
        }
    }
    if (waiting_signal_ != 0) {
        return;
    }
    transcript_.clear();
    written_ = 0;
    last_flush_ = coarse_now();
}

void TranscriptWriter::finish() {
    if (finished_ != 0) {
        return;
    }
    Busy busy(*this);
    const std::size_t length = format_transcript_screen(grid_, glyphs_, screen_room_.data());
    transcript_.append(screen_room_.data(), length);
    finished_ = 1;
    flush();
}

bool TranscriptWriter::record_for_signal(int signal_number) {
    if (finished_ != 0) {
        return true;
    }
    if (busy_ != 0 && !is_crash_signal(signal_number)) {
        waiting_signal_ = signal_number;
        return false;
    }
    // After a crash the program cannot come back to a better moment: what the transcript holds
    // is written as it stands, from the room made for it beforehand.
    write_record();
    return true;
}

void TranscriptWriter::write_record() {
    if (gone_ == 0 && written_ < transcript_.size() &&
        !write_bounded(output_fd_, transcript_.data() + written_, transcript_.size() - written_)) {
        gone_ = 1;
    }
    if (finished_ == 0) {
        finished_ = 1;
        const std::size_t length = format_transcript_screen(grid_, glyphs_, screen_room_.data());
        if (gone_ == 0 && !write_bounded(output_fd_, screen_room_.data(), length)) {
            gone_ = 1;
        }
    }
}

}  // namespace ondrel::platform::terminal
