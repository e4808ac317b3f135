// The test machine: the grid video read back as text, a scripted keyboard, a settable clock,
// the process environment, and a temporary directory to map as drive C:. Parts that a test
// does not use stay out of its Machine.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/video.hpp"

namespace ondrel::testing {

// Keys handed out in order; when the script is used up the input has ended.
class ScriptedKeyboard : public platform::Keyboard {
  public:
    // Each byte becomes a key with that code (LF and CR become Enter, code 13).
    void type(const std::string& text);
    // Text followed by Enter.
    void type_line(const std::string& text);
    void press(platform::Key key);

    bool key_available() override;
    std::optional<platform::Key> read_key() override;
    std::size_t keys_left() const { return keys_.size(); }

  private:
    std::deque<platform::Key> keys_;
};

class FakeClock : public platform::Clock {
  public:
    platform::DosDate date{2003, 3, 9};
    platform::DosTime time{7, 5, 9, 0};

    platform::DosDate get_date() override { return date; }
    platform::DosTime get_time() override { return time; }
    bool set_date(platform::DosDate new_date) override;
    bool set_time(platform::DosTime new_time) override;
};

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file below the directory (folders are made as needed).
    void write_file(const std::string& relative, const std::string& bytes) const;
    std::string read_file(const std::string& relative) const;
    bool exists(const std::string& relative) const;

  private:
    std::filesystem::path path_;
};

// Every row reported as leaving the screen, as text with trailing blanks removed.
class RowLog : public platform::RowObserver {
  public:
    void row_leaving(std::span<const platform::Cell> row) override;
    std::vector<std::string> rows;
};

// The rows of a grid as text, trailing blanks removed; code 0 reads as a blank.
std::vector<std::string> screen_rows(const platform::CellGrid& grid);
// The rows joined with "\n", trailing empty rows removed.
std::string screen_text(const platform::CellGrid& grid);

struct TestMachine {
    platform::Video video{80, 25};
    ScriptedKeyboard keyboard;
    FakeClock clock;
    platform::Environment environment;

    // Video, keyboard, clock and environment; tests add the other parts they use.
    platform::Machine machine();
};

}  // namespace ondrel::testing
