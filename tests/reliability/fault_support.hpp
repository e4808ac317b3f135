// Helpers of the fault and soak tests: a keyboard that runs host actions between the lines it
// types (to change the drive under the shell's feet), a small tmpfs mounted for the length of a
// test, the count of open file descriptors, and the last row of a screen.
#pragma once

#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/keyboard.hpp"

namespace ondrel::testing {

// Types lines (each followed by Enter); an action queued between two lines runs when the shell
// asks for the first key of the next line, that is after the line before has been carried out.
class HookedKeyboard : public platform::Keyboard {
  public:
    HookedKeyboard& line(const std::string& text) {
        for (char c : text) {
            steps_.push_back(platform::Key{static_cast<std::uint8_t>(c), 0});
        }
        steps_.push_back(platform::Key{13, 0x1C});
        return *this;
    }
    HookedKeyboard& then(std::function<void()> action) {
        steps_.push_back(std::move(action));
        return *this;
    }

    bool key_available() override {
        run_actions();
        return !steps_.empty();
    }
    std::optional<platform::Key> read_key() override {
        run_actions();
        if (steps_.empty()) {
            return std::nullopt;
        }
        platform::Key key = std::get<platform::Key>(steps_.front());
        steps_.pop_front();
        return key;
    }
    // Keys and actions not reached.
    std::size_t left() const { return steps_.size(); }

  private:
    void run_actions() {
        while (!steps_.empty() && std::holds_alternative<std::function<void()>>(steps_.front())) {
            auto action = std::get<std::function<void()>>(std::move(steps_.front()));
            steps_.pop_front();
            action();
        }
    }

    std::deque<std::variant<platform::Key, std::function<void()>>> steps_;
};

// A tmpfs of the given size mounted on a directory for the life of the object. mounted() is
// false when the process may not mount (not root, or no mount namespace rights).
class SmallTmpfs {
  public:
    SmallTmpfs(const std::filesystem::path& where, const std::string& size) : where_(where) {
        std::filesystem::create_directories(where_);
        const std::string options = "size=" + size + ",mode=0777";
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", where_.c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

inline int open_descriptor_count() {
    int count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory) != nullptr) {
            ++count;
        }
        ::closedir(directory);
    }
    return count;
}

// The last row of a screen text that is not empty.
inline std::string last_row(const std::vector<std::string>& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!row->empty()) {
            return *row;
        }
    }
    return {};
}

// The report line's number, or no value when the row is no report.
inline std::optional<int> report_number(const std::string& row) {
    const std::string start = "Error ";
    if (row.compare(0, start.size(), start) != 0) {
        return std::nullopt;
    }
    std::size_t digits = start.size();
    int number = 0;
    while (digits < row.size() && row[digits] >= '0' && row[digits] <= '9') {
        number = number * 10 + (row[digits] - '0');
        ++digits;
    }
    if (digits == start.size()) {
        return std::nullopt;
    }
    const std::string rest = row.substr(digits);
    if (!rest.empty() && rest.compare(0, 12, " at pgm-ctr:") != 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace ondrel::testing
