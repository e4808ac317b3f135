/*
 * Opens a pair of linked terminal ends and plays the user at the master end. A test checks
 * opened() first, then sends keys and takes output; drop() closes the master early, and the
 * destructor closes what is still open.
 */
#include "support/pseudo_terminal.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace ondrel::testing {

PseudoTerminal::PseudoTerminal(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        // Both ends at -1 make opened() false and the closing steps do nothing.
        master_ = slave_ = -1;
    }
}

PseudoTerminal::~PseudoTerminal() {
    drop();
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

void PseudoTerminal::send(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string PseudoTerminal::take() const {
    std::string bytes;
    char buffer[8192];
    for (;;) {
        pollfd in{master_, POLLIN, 0};
        ssize_t got = 0;
        // The zero timeout keeps take() from blocking: it returns once nothing is waiting, or when
        // the read fails or meets the end.
        if (::poll(&in, 1, 0) <= 0 || (got = ::read(master_, buffer, sizeof buffer)) <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void PseudoTerminal::drop() {
    if (master_ >= 0) {
        ::close(master_);
        // Lets the destructor call drop() again without closing the descriptor twice.
        master_ = -1;
    }
}

}  // namespace ondrel::testing
