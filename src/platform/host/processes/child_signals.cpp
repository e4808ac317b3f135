// The signals around a child. See child_signals.hpp.
#include "platform/host/processes/child_signals.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/host/processes/process_calls.hpp"

namespace ondrel::platform {

SignalsForTheChild::SignalsForTheChild() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        ::sigaction(ignored[i], &ignore, &saved_[i]);
    }
}

SignalsForTheChild::~SignalsForTheChild() {
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        ::sigaction(ignored[i], &saved_[i], nullptr);
    }
}

namespace {

// The kernel's form of a signal's handling (rt_sigaction), as on x86-64 and AArch64.
struct KernelSignalAction {
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    std::uint64_t mask = 0;
};

bool at_default(int number) {
    KernelSignalAction now;
    if (::syscall(SYS_rt_sigaction, number, nullptr, &now, sizeof now.mask) != 0) {
        return true;  // nothing to put back
    }
    return now.handler == SIG_DFL;
}

// The signals not at their default, one bit each (bit n - 1 for signal n), from the ignored
// and the handled masks the kernel shows in /proc/self/status: one read for every signal.
std::optional<std::uint64_t> masks_not_at_default() {
    Descriptor fd(
        retry_interrupted([] { return ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::array<char, 4096> buffer{};
    std::size_t length = 0;
    for (;;) {
        ssize_t got = retry_interrupted(
            [&] { return ::read(fd.get(), buffer.data() + length, buffer.size() - length); });
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    const std::string_view text(buffer.data(), length);
    std::uint64_t masks = 0;
    int found = 0;
    for (std::string_view label :
         {std::string_view("\nSigIgn:\t"), std::string_view("\nSigCgt:\t")}) {
        std::size_t at = text.find(label);
        std::uint64_t mask = 0;
        if (at == std::string_view::npos ||
            std::from_chars(text.data() + at + label.size(), text.data() + text.size(), mask, 16)
                    .ec != std::errc{}) {
            return std::nullopt;
        }
        masks |= mask;
        ++found;
    }
    return found == 2 ? std::optional<std::uint64_t>(masks) : std::nullopt;
}

}  // namespace

void reset_signal_to_default(int number) {
    const KernelSignalAction standard;
    ::syscall(SYS_rt_sigaction, number, &standard, nullptr, sizeof standard.mask);
}

SignalsToReset signals_to_reset() {
    SignalsToReset resets;
    for (int number : SignalsForTheChild::changed) {
        resets.numbers[resets.count++] = number;
    }
    const auto* first_changed = SignalsForTheChild::changed.begin();
    const auto* last_changed = SignalsForTheChild::changed.end();
    const std::optional<std::uint64_t> masks = masks_not_at_default();
    for (int number = 1; number < NSIG; ++number) {
        // SIGKILL and SIGSTOP are always at their default. Without /proc each signal is asked.
        const bool changed = masks ? ((*masks >> (number - 1)) & 1U) != 0 : !at_default(number);
        if (number != SIGKILL && number != SIGSTOP && changed &&
            std::find(first_changed, last_changed, number) == last_changed) {
            resets.numbers[resets.count++] = number;
        }
    }
    return resets;
}

}  // namespace ondrel::platform
