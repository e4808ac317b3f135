// The printer and serial ports on the host. See host/ports.hpp for the bindings and the mapping of
// host failures onto the port status.
#include "platform/host/ports.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/environment.hpp"

extern char** environ;

namespace ondrel::platform {

namespace {

// The one place where a host failure of a printer becomes its INT 17h status.
PrinterStatus printer_status_for_errno(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return {PrinterStatus::out_of_paper};
    }
    return {PrinterStatus::io_error};
}

// A write of one byte with SIGPIPE held back, so that a pipe whose reader has gone answers
// EPIPE instead of ending the program. A SIGPIPE raised by this write is taken away again.
int write_byte_quietly(int fd, std::uint8_t byte) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
    sigset_t pending;
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t written;
    do {
        written = ::write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    int error = written == 1 ? 0 : (written < 0 ? errno : EIO);

    if (error == EPIPE && !was_pending) {
        timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return error;
}

struct Printer {
    std::string binding;
    int timeout_ms = 10000;
    int fd = -1;
    pid_t child = -1;

    bool bound() const { return !binding.empty(); }
    bool piped() const { return binding.front() == '|'; }

    // Opens the destination at the first byte; 0 or the errno of the failure.
    int open_destination() {
        if (fd >= 0)
            return 0;
        if (!piped()) {
            // Never blocking: a FIFO nobody reads is no printer (ENXIO), and a full one is a
            // busy printer, waited for at most timeout_ms.
            fd = ::open(binding.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
            return fd >= 0 ? 0 : errno;
        }
        return start_command();
    }

    // "|command": the command reads the printer's bytes on its standard input.
    int start_command() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return errno;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string command = binding.substr(1);
        char sh[] = "sh";
        char dash_c[] = "-c";
        char* arguments[] = {sh, dash_c, command.data(), nullptr};
        int error = posix_spawn(&child, "/bin/sh", &actions, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[0]);
        if (error != 0) {
            ::close(ends[1]);
            child = -1;
            return error;
        }
        fd = ends[1];
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return 0;
    }

    PrinterStatus send(std::uint8_t byte) {
        if (!bound())
            return {PrinterStatus::timeout};
        if (int error = open_destination(); error != 0) {
            // A FIFO with no reader: no printer answers.
            return error == ENXIO ? PrinterStatus{PrinterStatus::timeout}
                                  : printer_status_for_errno(error);
        }
        for (;;) {
            int error = write_byte_quietly(fd, byte);
            if (error == 0)
                return {PrinterStatus::ready};
            if (error != EAGAIN && error != EWOULDBLOCK)
                return printer_status_for_errno(error);
            // The printer is busy: it gets its time to take the byte, and no more, so that a
            // reader that has stopped reading cannot hold the shell for ever.
            pollfd ready{fd, POLLOUT, 0};
            int answer = ::poll(&ready, 1, timeout_ms);
            if (answer == 0)
                return {PrinterStatus::timeout};
            if (answer < 0 && errno != EINTR)
                return {PrinterStatus::io_error};
        }
    }

    ~Printer() {
        if (fd >= 0)
            ::close(fd);
        // A command that ends at the end of its input is collected; one that goes on printing
        // is left to finish on its own.
        if (child > 0)
            ::waitpid(child, nullptr, WNOHANG);
    }
};

struct Serial {
    std::string path;
    int fd = -1;
    bool regular = false;
    off_t read_offset = 0;

    bool bound() const { return !path.empty(); }

    bool open_line() {
        if (fd >= 0)
            return true;
        if (!bound())
            return false;
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_CREAT, 0666);
        if (fd < 0)
            return false;
        struct stat facts {};
        if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
            regular = true;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
        } else if (::isatty(fd) == 1) {
            // A serial line carries bytes untranslated; its speed stays as set on the host.
            termios settings{};
            if (::tcgetattr(fd, &settings) == 0) {
                ::cfmakeraw(&settings);
                ::tcsetattr(fd, TCSANOW, &settings);
            }
        }
        return true;
    }

    SerialResult send(std::uint8_t byte) {
        if (!bound())
            return SerialResult::timeout;
        if (!open_line())
            return SerialResult::io_error;
        for (;;) {
            int error = write_byte_quietly(fd, byte);
            if (error == 0)
                return SerialResult::ok;
            if (error != EAGAIN && error != EWOULDBLOCK)
                return SerialResult::io_error;
            pollfd ready{fd, POLLOUT, 0};
            int answer = ::poll(&ready, 1, HostPorts::serial_send_timeout_ms);
            if (answer == 0)
                return SerialResult::timeout;
            if (answer < 0 && errno != EINTR)
                return SerialResult::io_error;
        }
    }

    std::uint32_t waiting() {
        if (!open_line())
            return 0;
        if (regular) {
            struct stat facts {};
            if (::fstat(fd, &facts) != 0 || facts.st_size <= read_offset)
                return 0;
            return static_cast<std::uint32_t>(facts.st_size - read_offset);
        }
        int count = 0;
        if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0)
            return 0;
        return static_cast<std::uint32_t>(count);
    }

    std::optional<std::uint8_t> receive() {
        if (!open_line())
            return std::nullopt;
        std::uint8_t byte = 0;
        ssize_t got;
        do {
            got = regular ? ::pread(fd, &byte, 1, read_offset) : ::read(fd, &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1)
            return std::nullopt;
        if (regular)
            ++read_offset;
        return byte;
    }

    ~Serial() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

struct HostPorts::State {
    std::array<Printer, printer_count> printers;
    std::array<Serial, serial_count> serial;
};

std::unique_ptr<HostPorts> HostPorts::from_settings(const Environment& environment) {
    PortBindings bindings;
    for (int port = 1; port <= printer_count; ++port) {
        // Port 2, for example, is read from ONDREL_LPT2 and kept at index 1. An unset variable
        // leaves the binding as PortBindings starts it.
        auto value = environment.value("ONDREL_LPT" + std::to_string(port));
        if (value)
            bindings.printers[static_cast<std::size_t>(port - 1)] = *value;
    }
    for (int port = 1; port <= serial_count; ++port) {
        auto value = environment.value("ONDREL_COM" + std::to_string(port));
        if (value)
            bindings.serial[static_cast<std::size_t>(port - 1)] = *value;
    }
    return std::make_unique<HostPorts>(std::move(bindings));
}

HostPorts::HostPorts(PortBindings bindings) : state_(std::make_unique<State>()) {
    for (std::size_t i = 0; i < bindings.printers.size(); ++i) {
        state_->printers[i].binding = std::move(bindings.printers[i]);
        state_->printers[i].timeout_ms = bindings.printer_timeout_ms;
    }
    for (std::size_t i = 0; i < bindings.serial.size(); ++i) {
        state_->serial[i].path = std::move(bindings.serial[i]);
    }
}

HostPorts::~HostPorts() = default;

PrinterStatus HostPorts::printer_send(int port, std::uint8_t byte) {
    if (port < 1 || port > printer_count)
        return {PrinterStatus::timeout};
    return state_->printers[static_cast<std::size_t>(port - 1)].send(byte);
}

PrinterStatus HostPorts::printer_status(int port) {
    if (port < 1 || port > printer_count)
        return {PrinterStatus::timeout};
    const Printer& printer = state_->printers[static_cast<std::size_t>(port - 1)];
    return printer.bound() ? PrinterStatus{PrinterStatus::ready}
                           : PrinterStatus{PrinterStatus::timeout};
}

SerialResult HostPorts::serial_send(int port, std::uint8_t byte) {
    if (port < 1 || port > serial_count)
        return SerialResult::timeout;
    return state_->serial[static_cast<std::size_t>(port - 1)].send(byte);
}

std::uint32_t HostPorts::serial_bytes_waiting(int port) {
    if (port < 1 || port > serial_count)
        return 0;
    return state_->serial[static_cast<std::size_t>(port - 1)].waiting();
}

std::optional<std::uint8_t> HostPorts::serial_receive(int port) {
    // An empty result keeps "no byte" apart from a received byte of value 0.
    if (port < 1 || port > serial_count)
        return std::nullopt;
    return state_->serial[static_cast<std::size_t>(port - 1)].receive();
}

}  // namespace ondrel::platform
