// The session loop of a running child: the child's output carried into the screen grid
// through a ChildConsole (at a bounded rate, Video::changed, and at once before the loop
// waits, Video::show_now), what the terminal answers and, when asked, the user's keys (read
// raw from standard input) passed to the child, until the child has ended. A child that stops
// (Ctrl+Z, a stop signal) is resumed, since nothing else could resume it. When the child has
// ended, what is left to read is drawn, waiting at most a short while for processes it left
// behind that still write to the terminal.
#pragma once

#include <sys/types.h>

#include "platform/host/processes/child_keys.hpp"

namespace ondrel::platform {

class Video;

// Runs until the child (already started on the terminal whose shell side is master, which does
// not block) has ended and has been reaped. With forward_keys the user's keys reach the child,
// encoded by keys for the modes it has set (child_keys.hpp), or as typed where keys is null.
void run_child_session(Video& video, int master, pid_t child, bool forward_keys,
                       ChildKeys* keys = nullptr);

}  // namespace ondrel::platform
