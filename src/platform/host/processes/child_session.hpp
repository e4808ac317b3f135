// The session loop of a running child: the child's output carried into the screen grid
// through a ChildConsole (at a bounded rate, Video::changed, and at once before the loop
// waits, Video::show_now), what the terminal answers and, when asked, the user's keys (read
// raw from standard input) passed to the child, until the child has ended. A child that stops
// (Ctrl+Z, a stop signal) is resumed, since nothing else could resume it. When the child has
// ended, what is left to read is drawn, waiting at most a short while for processes it left
// behind that still write to the terminal.
#pragma once

#include <sys/types.h>

namespace ondrel::platform {

class Video;

// Runs until the child (already started on the terminal whose shell side is master, which does
// not block) has ended and has been reaped.
void run_child_session(Video& video, int master, pid_t child, bool forward_keys);

}  // namespace ondrel::platform
