// Opening host objects beneath a drive's root: by the kernel, or component by component.
#include "platform/host/files/drive_root.hpp"

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace ondrel::platform {

namespace {

#if defined(SYS_openat2)
constexpr long openat2_number = SYS_openat2;
#else
constexpr long openat2_number = 437;  // the same on every architecture with the common table
#endif

// As many links as the kernel follows in one path.
constexpr int most_links = 40;
// A walk that sees an entry change between two of its calls starts again, this many times.
constexpr int most_walks = 8;
constexpr int changed_meanwhile = -1;

std::atomic<OpenStepHook> open_step_hook{nullptr};

void run_open_step_hook(OpenStep step, std::string_view relative, int flags) {
    if (OpenStepHook hook = open_step_hook.load(std::memory_order_relaxed)) {
        hook(step, relative, flags);
    }
}

long call_openat2(int directory_fd, const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return retry_interrupted(
        [&] { return ::syscall(openat2_number, directory_fd, path, &how, sizeof how); });
}

// The components of a relative path pushed so that the first is popped first.
void push_components(std::string_view path, std::vector<std::string>& pending) {
    std::size_t end = path.size();
    while (end > 0) {
        std::size_t start = path.rfind('/', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        if (end > start) {
            pending.emplace_back(path.substr(start, end - start));
        }
        end = start == 0 ? 0 : start - 1;
    }
}

bool read_link_target(int link_fd, std::string& target) {
    std::array<char, 4096> buffer{};
    ssize_t length = ::readlinkat(link_fd, "", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return false;
    }
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

HostOpen failed(int error_number) {
    HostOpen result;
    result.error_number = error_number;
    return result;
}

HostOpen opened(int fd) {
    HostOpen result;
    if (fd < 0) {
        result.error_number = errno;
    } else {
        result.fd.reset(fd);
    }
    return result;
}

}  // namespace

std::string join_relative(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty()) {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

int DriveRoot::open_root(const std::string& host_path, DriveRoot& root) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(host_path.c_str(), nullptr),
                                                     &std::free);
    if (!real) {
        return errno;
    }
    HostOpen fd = opened(::open(real.get(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) {
        return fd.error_number;
    }
    root.real_path_ = real.get();
    // A kernel without the call answers ENOSYS; a container's filter that does not know it
    // answers ENOSYS or EPERM. Either way the walk does the work from now on.
    const long probe = call_openat2(fd.fd.get(), ".", O_PATH | O_DIRECTORY, 0);
    root.kernel_resolves_ = probe >= 0;
    if (probe >= 0) {
        ::close(static_cast<int>(probe));
    }
    root.fd_.reset(fd.fd.release());
    return 0;
}

void set_open_step_hook(OpenStepHook hook) {
    open_step_hook.store(hook, std::memory_order_relaxed);
}

HostOpen DriveRoot::open(std::string_view relative, int flags, mode_t mode) const {
    if ((flags & O_PATH) == 0) {
        run_open_step_hook(OpenStep::opening, relative, flags);
    }
    // The root itself is the object held open: a copy of its descriptor is that object, with
    // nothing to resolve (the common case of a command in the drive's root).
    if (relative.empty() && flags == (O_PATH | O_DIRECTORY)) {
        return opened(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    }
    if (kernel_resolves_) {
        HostOpen result = open_by_kernel(relative, flags, mode);
        // EXDEV: the path leaves the root or meets an absolute link; ELOOP: a magic link or
        // too many links; EAGAIN: a rename raced the kernel's check. The walk decides.
        if (result.ok() || (result.error_number != EXDEV && result.error_number != ELOOP &&
                            result.error_number != EAGAIN && result.error_number != ENOSYS &&
                            result.error_number != EPERM)) {
            return result;
        }
    }
    return open_by_walk(relative, flags, mode);
}

HostOpen DriveRoot::open_by_kernel(std::string_view relative, int flags, mode_t mode) const {
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    long fd = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        fd = call_openat2(fd_.get(), path.c_str(), flags, mode);
        if (fd >= 0 || errno != EAGAIN) {
            break;
        }
    }
    return opened(static_cast<int>(fd));
}

namespace {

// The part of an absolute link target below the root; false when it lies outside.
bool below_root(const std::string& root, std::string_view target, std::string& rest) {
    if (root == "/") {
        rest = target.substr(1);
        return true;
    }
    if (target.substr(0, root.size()) != root ||
        (target.size() > root.size() && target[root.size()] != '/')) {
        return false;
    }
    rest = target.substr(root.size());
    return true;
}

// One walk from the root, component by component. The held directories are those entered,
// the root below them; the pending components are popped from the back.
class Walk {
  public:
    Walk(int root_fd, const std::string& root_path, int flags, mode_t mode)
        : root_fd_(root_fd), root_path_(root_path), flags_(flags), mode_(mode) {}

    // The object at relative, or the failure (changed_meanwhile: to be walked again).
    HostOpen run(std::string_view relative) {
        push_components(relative, pending_);
        if (pending_.empty()) {
            return finish_here();
        }
        for (;;) {
            const std::string name = std::move(pending_.back());
            pending_.pop_back();
            if (std::optional<HostOpen> result = take(name)) {
                return std::move(*result);
            }
        }
    }

  private:
    int top() const { return held_.empty() ? root_fd_ : held_.back().get(); }
    bool creating() const { return (flags_ & O_CREAT) != 0; }

    // One component; no value while the walk goes on.
    std::optional<HostOpen> take(const std::string& name) {
        const bool last = pending_.empty();
        if (name == "." || name == "..") {
            if (name == ".." && !leave()) {
                return failed(ENOENT);  // nothing above the root exists for the drive
            }
            return last ? std::optional<HostOpen>(finish_here()) : std::nullopt;
        }
        UniqueFd step(::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!step.valid()) {
            return last && errno == ENOENT && creating() ? create(name) : failed(errno);
        }
        ObjectStat found = stat_descriptor(step.get());
        if (!found.ok()) {
            return failed(found.error_number);
        }
        if (S_ISLNK(found.info.st_mode)) {
            return follow_link(step.get(), last);
        }
        if (last) {
            return finish(name, std::move(step), found.info);
        }
        if (!S_ISDIR(found.info.st_mode)) {
            return failed(ENOTDIR);
        }
        held_.push_back(std::move(step));
        return std::nullopt;
    }

    // A link's own target (read from its descriptor, so it is the link just looked at) takes
    // its place in the path; an absolute one starts again from the root.
    std::optional<HostOpen> follow_link(int link_fd, bool last) {
        std::string target;
        if (++links_ > most_links || !read_link_target(link_fd, target)) {
            return failed(ENOENT);  // looping, or no target to read
        }
        if (target.front() == '/') {
            std::string rest;
            if (!below_root(root_path_, target, rest)) {
                return failed(ENOENT);  // leads outside the drive
            }
            held_.clear();
            target = rest;
        }
        if (last && creating()) {
            return failed(EEXIST);  // nothing is made through a link
        }
        push_components(target, pending_);
        if (pending_.empty()) {
            return finish_here();  // the link names the root itself
        }
        return std::nullopt;
    }

    bool leave() {
        if (held_.empty()) {
            return false;
        }
        held_.pop_back();
        return true;
    }

    // The last component, found and no link: the object opened as asked.
    HostOpen finish(const std::string& name, UniqueFd step, const struct stat& found) const {
        if (creating()) {
            return failed(EEXIST);
        }
        if ((flags_ & O_DIRECTORY) != 0 && !S_ISDIR(found.st_mode)) {
            return failed(ENOTDIR);
        }
        if ((flags_ & O_PATH) != 0) {
            HostOpen result;
            result.fd = std::move(step);
            return result;
        }
        run_open_step_hook(OpenStep::walk_last, name, flags_);
        HostOpen result = opened(retry_interrupted(
            [&] { return ::openat(top(), name.c_str(), flags_ | O_NOFOLLOW | O_CLOEXEC); }));
        if (!result.ok()) {
            return result.error_number == ELOOP ? failed(changed_meanwhile) : std::move(result);
        }
        ObjectStat now = stat_descriptor(result.fd.get());
        if (!now.ok() || !same_object(now.info, found)) {
            return failed(changed_meanwhile);  // replaced between the two calls
        }
        return result;
    }
    // The path ended at a directory already entered.
    HostOpen finish_here() const {
        if (creating()) {
            return failed(EEXIST);
        }
        return opened(::openat(top(), ".", flags_ | O_CLOEXEC));
    }
    HostOpen create(const std::string& name) const {
        return opened(retry_interrupted(
            [&] { return ::openat(top(), name.c_str(), flags_ | O_NOFOLLOW | O_CLOEXEC, mode_); }));
    }

    int root_fd_;
    const std::string& root_path_;
    int flags_;
    mode_t mode_;
    std::vector<UniqueFd> held_;
    std::vector<std::string> pending_;
    int links_ = 0;
};

}  // namespace

HostOpen DriveRoot::open_by_walk(std::string_view relative, int flags, mode_t mode) const {
    for (int attempt = 0; attempt < most_walks; ++attempt) {
        HostOpen result = Walk(fd_.get(), real_path_, flags, mode).run(relative);
        if (result.error_number != changed_meanwhile) {
            return result;
        }
    }
    return failed(ENOENT);
}

}  // namespace ondrel::platform
