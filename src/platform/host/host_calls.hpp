// Small host calls shared by the file and directory code: a descriptor that closes itself,
// the one loop that retries a call interrupted by a signal, and the path through which an
// open descriptor names its own file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace ondrel::platform {

// An owned host descriptor (-1 when none).
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);  // the descriptor is gone whatever close says
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Calls call() again while it fails with EINTR; its result stands otherwise.
template <typename Call>
auto retry_interrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

// The host's answer about one object: its errno (0 on success) and its facts.
struct ObjectStat {
    int error_number = 0;
    struct stat info {};
    bool ok() const { return error_number == 0; }
};
ObjectStat stat_descriptor(int fd);
ObjectStat stat_entry(int directory_fd, const char* name);  // never follows a last link

bool same_object(const struct stat& a, const struct stat& b);

// A path that names the file open as fd itself, whatever became of its name since, for the
// calls that take only paths (the extended attributes of an O_PATH descriptor).
std::string descriptor_path(int fd);

}  // namespace ondrel::platform
