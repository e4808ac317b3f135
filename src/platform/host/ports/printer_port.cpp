// A printer port on the host. See printer_port.hpp.
#include "platform/host/ports/printer_port.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/host/processes/descendants.hpp"
#include "platform/host/ports/port_writes.hpp"

extern char** environ;

namespace ondrel::platform {

namespace {

// The one place where a host failure of a printer becomes its INT 17h status.
PrinterStatus printer_status_for_errno(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return {PrinterStatus::out_of_paper};
    }
    if (error == ETIMEDOUT) {
        return {PrinterStatus::timeout};
    }
    return {PrinterStatus::io_error};
}

// How a printer command ended, as the port's status.
PrinterStatus printer_status_for_end(std::optional<int> wait_status) {
    if (!wait_status) {
        return {PrinterStatus::timeout};
    }
    const bool printed = WIFEXITED(*wait_status) && WEXITSTATUS(*wait_status) == 0;
    return {printed ? PrinterStatus::ready : PrinterStatus::io_error};
}

}  // namespace

int PrinterPort::open_destination() {
    if (fd_.valid()) {
        return 0;
    }
    if (piped()) {
        return start_command();
    }
    // Never blocking: a FIFO nobody reads is no printer (ENXIO), and a full one is a busy
    // printer, waited for at most the time-out.
    fd_.reset(::open(binding_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    return fd_.valid() ? 0 : errno;
}

// "|command": the command reads the printer's bytes on its standard input.
int PrinterPort::start_command() {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        return errno;
    }
    Descriptor reading(ends[0]);
    Descriptor writing(ends[1]);
    // What the command leaves behind is handed to the shell, to be ended at the close.
    become_child_subreaper();
    before_command_ = current_children();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reading.get(), 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // Every signal at its default, as for a launched program: the shell ignores SIGPIPE
    // around its writes and SIGXFSZ for the whole run, and neither may reach the command so.
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string command = binding_.substr(1);
    std::string sh = "sh";
    std::string dash_c = "-c";
    std::array<char*, 4> arguments = {sh.data(), dash_c.data(), command.data(), nullptr};
    int error =
        ::posix_spawn(&command_, "/bin/sh", &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        command_ = -1;
        return error;
    }
    fd_ = std::move(writing);
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
    return 0;
}

PrinterStatus PrinterPort::answered(PrinterStatus status) {
    faulted_ = faulted_ || status.bits != PrinterStatus::ready;
    return status;
}

PrinterStatus PrinterPort::send(std::uint8_t byte) {
    if (!bound()) {
        return {PrinterStatus::timeout};
    }
    if (int error = open_destination(); error != 0) {
        // A FIFO with no reader: no printer answers.
        return answered(error == ENXIO ? PrinterStatus{PrinterStatus::timeout}
                                       : printer_status_for_errno(error));
    }
    int error = write_byte_within(fd_.get(), byte, timeout_ms_);
    return answered(error == 0 ? PrinterStatus{PrinterStatus::ready}
                               : printer_status_for_errno(error));
}

PrinterStatus PrinterPort::close(std::vector<pid_t> kept) {
    fd_.reset();
    if (command_ <= 0) {
        return {PrinterStatus::ready};
    }
    // A command that has already failed to take its bytes is not waited for again.
    const auto limit = std::chrono::milliseconds(faulted_ ? 0 : timeout_ms_);
    std::optional<int> status = wait_for_child(command_, limit);
    kept.insert(kept.end(), before_command_.begin(), before_command_.end());
    std::sort(kept.begin(), kept.end());
    end_processes_since(kept);
    command_ = -1;
    PrinterStatus end = printer_status_for_end(status);
    return faulted_ ? PrinterStatus{PrinterStatus::ready} : answered(end);
}

}  // namespace ondrel::platform
