// Runs a piece of a test as under a container's system-call filter that does not know openat2:
// on a thread of its own (a filter binds the thread that installs it and the threads it
// starts), every openat2 fails with the given errno, ENOSYS as a kernel before 5.6 answers or
// EPERM as some container profiles do. The file services built on that thread must then do
// their own walk beneath each drive's root.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <thread>

namespace ondrel::testing {

// 0 when nothing is filtered (the kernel's own openat2).
using Openat2Answer = int;

// Every call of the system call number on this thread fails with error_number from now on.
inline bool filter_system_call(long number, int error_number) {
#if defined(__x86_64__)
    constexpr unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<unsigned>(error_number) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

inline bool filter_openat2(Openat2Answer error_number) {
    return filter_system_call(SYS_openat2, error_number);
}

// Runs body on a new thread, under the filter when error_number is not 0; false when the
// filter could not be installed (body does not run then).
inline bool run_with_openat2_answer(Openat2Answer error_number, const std::function<void()>& body) {
    bool installed = true;
    std::thread thread([&] {
        if (error_number != 0 && !filter_openat2(error_number)) {
            installed = false;
            return;
        }
        body();
    });
    thread.join();
    return installed;
}

// The three ways a drive is resolved: by the kernel, and by the walk under either answer.
inline constexpr Openat2Answer openat2_answers[] = {0, ENOSYS, EPERM};

}  // namespace ondrel::testing
