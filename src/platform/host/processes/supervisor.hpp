// The keeper of the shell: a small process that outlives the shell by a moment however the
// shell ends, so that nothing the shell started outlives it even when the shell cannot run a
// handler (SIGKILL, the out-of-memory killer).
//
// The process the user started becomes the keeper and the shell goes on in a child of it, in
// the same process group, with the same terminal and descriptors. The keeper is the reaper of
// the shell's orphans (PR_SET_CHILD_SUBREAPER): when the shell is gone, whatever it left
// running — launched programs and their jobs, in their own sessions or not — is handed to the
// keeper, which ends it all as the end of a launch does (hang-up, then kill), puts the terminal's
// modes back when the shell could not (it ended by a signal), and ends as the shell ended: the
// same exit status, or the same signal (without a second core file).
//
// The keeper passes the signals sent to it (SIGTERM, SIGHUP, SIGINT, SIGQUIT, the user signals,
// SIGALRM, SIGXCPU, SIGTSTP, a crash signal sent with kill) on to the shell, which does its own
// last work; it stops when the shell stops, so that the host's job control sees the job stopped,
// and the shell goes on with it. The shell, in turn, is hung up (SIGHUP) when the keeper is
// gone, so that killing either ends both with nothing left behind.
#pragma once

namespace ondrel::platform {

// Called once at the start of the run, before anything else is set up: returns in the shell.
// The keeper never returns from it. Where no process can be made, the shell runs alone.
void start_supervisor();

}  // namespace ondrel::platform
