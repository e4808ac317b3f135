/*
 * Collects the session's input bytes in pending_, has decode turn their front into keys in keys_,
 * and hands these out in order of arrival. key_available looks without waiting, while read_key
 * blocks until there is a key or the input ends. Both decode as settled once the leftover bytes
 * have waited long enough, which turns an unfinished sequence into keys.
 */
#include "platform/host/terminal/terminal_keyboard.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/host/terminal/key_decoder.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

TerminalKeyboard::TerminalKeyboard(TerminalSession& session, Video& video,
                                   std::vector<KeySequence> keys)
    : session_(session), video_(video), key_table_(std::move(keys)) {}

void TerminalKeyboard::decode(bool settled) {
    std::size_t used = 0;
    while (used < pending_.size()) {
        DecodeStep step = decode_key(std::string_view(pending_).substr(used), settled, key_table_);
        if (step.status == DecodeStatus::need_more) {
            break;
        }
        if (step.status == DecodeStatus::key) {
            keys_.push_back(step.key);
        }
        used += step.length;
    }
    pending_.erase(0, used);
    // What remains is the start of a new sequence, so its wait begins now; when nothing was used,
    // the older start time stands.
    if (!pending_.empty() && used > 0) {
        pending_since_ = std::chrono::steady_clock::now();
    }
}

bool TerminalKeyboard::settle_due() const {
    return !pending_.empty() && std::chrono::steady_clock::now() - pending_since_ >=
                                    std::chrono::milliseconds(escape_wait_ms);
}

bool TerminalKeyboard::wait_and_read(int timeout_ms) {
    pollfd fds[2] = {{session_.input_fd(), POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}};
    // poll looks only at the first count entries, so a negative wake_fd is left out.
    int count = session_.wake_fd() >= 0 ? 2 : 1;
    int ready = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    if (ready <= 0) {
        return false;  // timed out, or interrupted by a signal: the caller looks again
    }
    // A hang-up or error also leads to read, because only its result sets ended_.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[4096];
        ssize_t got = ::read(session_.input_fd(), buffer, sizeof buffer);
        if (got > 0) {
            if (pending_.empty()) {
                pending_since_ = std::chrono::steady_clock::now();
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
            decode(false);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;  // the terminal has gone
        }
    }
    return true;
}

bool TerminalKeyboard::key_available() {
    if (keys_.empty() && !ended_) {
        wait_and_read(0);
        if (settle_due()) {
            decode(true);
        }
    }
    return !keys_.empty();
}

std::optional<Key> TerminalKeyboard::read_key() {
    while (keys_.empty()) {
        if (ended_) {
            // Bytes left at the end of input can grow no further, so they become keys now; nullopt
            // follows only if they give none.
            decode(true);
            if (keys_.empty()) {
                return std::nullopt;
            }
            break;
        }
        video_.show_now();
        if (pending_.empty()) {
            wait_and_read(-1);
        } else if (!wait_and_read(escape_wait_ms) || settle_due()) {
            // No more bytes followed the start of a sequence: take it as the keys it begins
            // with (a lone ESC is the Esc key).
            if (settle_due()) {
                decode(true);
            }
        }
    }
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace ondrel::platform::terminal
