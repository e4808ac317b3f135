// Small host calls shared by the child-process code: a descriptor that closes itself and the
// one loop that repeats a call a signal interrupted.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ondrel::platform {

// An owned host descriptor (-1 when none).
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);  // the descriptor is gone whatever close answers
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Calls call() again while it fails with EINTR; its answer stands otherwise.
template <typename Call>
auto retry_interrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

}  // namespace ondrel::platform
