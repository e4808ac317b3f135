// A serial port on the host. See serial_line.hpp.
#include "platform/host/ports/serial_line.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/ports/port_writes.hpp"

namespace ondrel::platform {

// Opens the line on first use and keeps one descriptor for sending and receiving; a failed open
// leaves it invalid, so the next call tries again. What was opened decides how reading works: a
// regular file is read at an offset of its own, which appending does not move, while anything else
// is read as a stream.
bool SerialLine::open_line() {
    if (fd_.valid()) {
        return true;
    }
    if (!bound()) {
        return false;
    }
    // Read-write lets a FIFO open on Linux with no peer present, and a missing path becomes a
    // regular file.
    fd_.reset(::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_CREAT, 0666));
    if (!fd_.valid()) {
        return false;
    }
    struct stat facts {};
    if (::fstat(fd_.get(), &facts) == 0 && S_ISREG(facts.st_mode)) {
        regular_ = true;
        ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_APPEND);
    } else if (::isatty(fd_.get()) == 1) {
        // A serial line carries bytes untranslated.
        termios settings{};
        if (::tcgetattr(fd_.get(), &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(fd_.get(), TCSANOW, &settings);
        }
    }
    return true;
}

SerialResult SerialLine::send(std::uint8_t byte, int timeout_ms) {
    // Checked apart from the open, which fails for an unbound port too, so that unbound answers
    // time-out and a failed open an I/O error.
    if (!bound()) {
        return SerialResult::timeout;
    }
    if (!open_line()) {
        return SerialResult::io_error;
    }
    int error = write_byte_within(fd_.get(), byte, timeout_ms);
    if (error == 0) {
        return SerialResult::ok;
    }
    return error == ETIMEDOUT ? SerialResult::timeout : SerialResult::io_error;
}

std::uint32_t SerialLine::waiting() {
    if (!open_line()) {
        return 0;
    }
    if (regular_) {
        struct stat facts {};
        // A file cut shorter than the offset counts as empty, as the unsigned result would
        // otherwise wrap. Size 10 at offset 4 gives 6.
        if (::fstat(fd_.get(), &facts) != 0 || facts.st_size <= read_offset_) {
            return 0;
        }
        return static_cast<std::uint32_t>(facts.st_size - read_offset_);
    }
    int count = 0;
    if (::ioctl(fd_.get(), FIONREAD, &count) != 0 || count < 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(count);
}

std::optional<std::uint8_t> SerialLine::receive() {
    if (!open_line()) {
        return std::nullopt;
    }
    std::uint8_t byte = 0;
    ssize_t got = retry_interrupted([&] {
        return regular_ ? ::pread(fd_.get(), &byte, 1, read_offset_) : ::read(fd_.get(), &byte, 1);
    });
    if (got != 1) {
        return std::nullopt;
    }
    if (regular_) {
        // Moves on only after a byte was got, so at the end of the file the offset stays and finds
        // bytes appended later.
        ++read_offset_;
    }
    return byte;
}

}  // namespace ondrel::platform
