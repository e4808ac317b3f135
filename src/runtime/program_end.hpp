// Start-up and the two ends of the program. The start-up checks of a DOS program (version,
// memory, processor) cannot fail on this machine and are left out; the run state starts empty
// when the Runtime is made. A fatal error writes its report on a new row; then, as after "exit",
// the normal end closes every channel and leaves the hardware cursor at the console's cursor.
#pragma once

#include "runtime/fatal_error.hpp"
#include "runtime/runtime.hpp"

namespace ondrel::runtime {

// The console takes over the screen: geometry, cursor, attribute 7.
void start_up(Runtime& runtime);
// A line end, then «Error N» and, when the location is known, « at pgm-ctr: M». No line end
// after it.
void report_fatal_error(Console& console, const FatalError& error);
// Every open channel closed (its data reaches the file or device) and the printer ports closed
// (what prints on them has finished), the hardware cursor put at the console's cursor.
// Nothing is written.
void normal_end(Runtime& runtime, const CallSite& where = SourceLocation::current());

}  // namespace ondrel::runtime
