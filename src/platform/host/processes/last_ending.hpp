// The last ending of the processes below the shell, when the shell itself is ended by a
// signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT; its terminal going away is a SIGHUP).
//
// The shell is the reaper of its children's descendants (descendants.hpp), so whatever a
// launched program or a printer command left running, in its own process group or session
// or not, is below it. Left so, those processes would be handed to init when the shell is
// gone and outlive it. Before the signal takes its course they are ended as at the end of a
// launch: each is hung up (SIGHUP, then SIGCONT so that a stopped one acts on it), those still
// running after a short grace are killed (SIGKILL), and the ended ones handed to the shell are
// reaped.
//
// Safe in a signal handler: the processes are found and signalled through
// process_snapshot.hpp (system calls only, static buffers, pidfds checked against start
// times), and the waits are poll(2) against the monotonic clock.
#pragma once

namespace ondrel::platform {

// Ends every process below this one, within about 1.3 seconds in all. Only the first call
// does anything; later ones (a second ending signal) return at once.
void end_every_descendant_now();

}  // namespace ondrel::platform
