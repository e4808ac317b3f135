// Process limits the host may set on the shell (`ulimit -f`, systemd's LimitFSIZE=, a
// sandbox's) are errors of the operation that meets them, not deaths of the shell.
//
// A write past the file-size limit raises SIGXFSZ, whose default ends the process with no
// report, no transcript and the user's terminal left raw. Ignored, the same write fails with
// EFBIG instead, which the file code answers as a short write (the disk is full) and a printer
// port as its I/O fault. Every child the shell starts has the signal at its default again (the
// launch puts back every signal that is not at its default in the shell, and so does a printer
// command's start).
#pragma once

namespace ondrel::platform {

// Has writes past the file-size limit fail instead of ending the program. Called once at the
// start, before any file is written.
void ignore_file_size_limit_signal();

}  // namespace ondrel::platform
