// Writing the program's output to the terminal or the transcript in full.
#pragma once

#include <string_view>

namespace ondrel::platform::terminal {

// Writes all of bytes to fd, waiting for room where fd does not block. False when fd fails
// otherwise: the reader is gone (hung up, or nobody reads the transcript any more).
bool write_all(int fd, std::string_view bytes);

}  // namespace ondrel::platform::terminal
