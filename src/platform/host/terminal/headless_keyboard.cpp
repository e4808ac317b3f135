#include "platform/host/terminal/headless_keyboard.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/terminal/bios_keys.hpp"
#include "platform/host/terminal/key_decoder.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr Key enter{0x0D, 0x1C};

}  // namespace

HeadlessKeyboard::HeadlessKeyboard(int input_fd, Video& video)
    : input_fd_(input_fd), video_(video) {}

HeadlessKeyboard::Next HeadlessKeyboard::next_key() const {
    std::size_t at = used_;
    while (at < pending_.size()) {
        auto byte = static_cast<std::uint8_t>(pending_[at]);
        if (byte == '\n') {
            return {enter, at + 1 - used_};
        }
        if (byte == '\r') {
            // CR LF is one Enter: wait for the byte after the CR unless the input has ended.
            if (at + 1 >= pending_.size() && !ended_) {
                return {};
            }
            return {enter,
                    at + ((at + 1 < pending_.size() && pending_[at + 1] == '\n') ? 2 : 1) - used_};
        }
        if (byte < 0x80) {
            return {key_for_byte(byte), at + 1 - used_};
        }
        DecodeStep step = decode_key(std::string_view(pending_).substr(at), ended_);
        if (step.status == DecodeStatus::need_more) {
            return {};
        }
        at += step.length;
        if (step.status == DecodeStatus::key) {
            return {step.key, at - used_};
        }
    }
    // A last line without a line end is ended by the end of the input, as a shell runs it.
    if (ended_ && line_open_) {
        return {enter, at - used_};
    }
    return {};
}

std::optional<Key> HeadlessKeyboard::take_key() {
    Next next = next_key();
    used_ += next.length;
    if (next.key) {
        line_open_ = !(next.key->code == enter.code && next.key->scan == enter.scan);
    } else if (ended_) {
        used_ = pending_.size();  // what is left forms no key
    }
    return next.key;
}

bool HeadlessKeyboard::read_more(bool block) {
    if (ended_) {
        return false;
    }
    pollfd in{input_fd_, POLLIN, 0};
    if (!block) {
        if (::poll(&in, 1, 0) <= 0) {
            return false;
        }
    } else {
        // The wait is a poll, not the read itself: a signal that ends the run is then acted on
        // during the wait also where a sanitizer holds signals back until a read returns.
        ::poll(&in, 1, -1);
    }
    if (used_ > 0) {
        pending_.erase(0, used_);
        used_ = 0;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(input_fd_, buffer, sizeof buffer);
        if (got > 0) {
            pending_.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ended_ = true;  // end of input (or an input that cannot be read)
        return true;
    }
}

bool HeadlessKeyboard::key_available() {
    if (next_key().key) {
        return true;
    }
    return read_more(false) && next_key().key.has_value();
}

std::optional<Key> HeadlessKeyboard::read_key() {
    for (;;) {
        if (std::optional<Key> key = take_key()) {
            return key;
        }
        if (ended_) {
            return std::nullopt;
        }
        video_.show_now();
        read_more(true);
    }
}

}  // namespace ondrel::platform::terminal
