/*
 * Supplies the parts of a DOS machine as objects a test can script beforehand and inspect
 * afterwards. Keys wait in one queue that the typing methods fill and read_key() drains, the clock
 * stands still until it is set, and a directory object owns its folder on the host from
 * construction to destruction. Screen contents come back as trimmed rows, which screen_text()
 * joins. TestMachine::machine() hands out pointers to its own members, so the TestMachine must
 * outlive what it returns.
 */
#include "support/test_machine.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace ondrel::testing {

void ScriptedKeyboard::type(const std::string& text) {
    for (char c : text) {
        // char may be signed; the cast keeps bytes above 127 as codes 128 to 255.
        auto code = static_cast<std::uint8_t>(c);
        if (code == '\n' || code == '\r') {
            // CR and LF each give an Enter, so "\r\n" queues two.
            keys_.push_back({13, 0x1C});
        } else {
            keys_.push_back({code, 0});
        }
    }
}

void ScriptedKeyboard::type_line(const std::string& text) {
    type(text);
    keys_.push_back({13, 0x1C});
}

void ScriptedKeyboard::press(platform::Key key) {
    keys_.push_back(key);
}

bool ScriptedKeyboard::key_available() {
    return !keys_.empty();
}

std::optional<platform::Key> ScriptedKeyboard::read_key() {
    if (keys_.empty()) {
        return std::nullopt;
    }
    platform::Key key = keys_.front();
    keys_.pop_front();
    return key;
}

bool FakeClock::set_date(platform::DosDate new_date) {
    // A refused date leaves the old one in place; set_time() works the same way.
    if (!platform::dos_date_valid(new_date)) {
        return false;
    }
    date = new_date;
    return true;
}

bool FakeClock::set_time(platform::DosTime new_time) {
    if (!platform::dos_time_valid(new_time)) {
        return false;
    }
    time = new_time;
    return true;
}

TemporaryDirectory::TemporaryDirectory() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("ondrel-test-" + std::to_string(random() % 1000000000ULL));
        // Creating the directory is also the test for a free name: false means it already exists,
        // and another number is tried. Other failures throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Read-only files and folders must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Permissions are added before the increment, because it is the increment that opens a
        // folder to go down into it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

void TemporaryDirectory::write_file(const std::string& relative, const std::string& bytes) const {
    auto target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    // Binary mode keeps line ends and control bytes exactly as the test gave them.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TemporaryDirectory::read_file(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened reads as an empty string; exists() tells it from an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

bool TemporaryDirectory::exists(const std::string& relative) const {
    return std::filesystem::exists(path_ / relative);
}

void RowLog::row_leaving(std::span<const platform::Cell> row) {
    std::string text;
    for (const platform::Cell& cell : row) {
        text.push_back(static_cast<char>(cell.code));
    }
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased. "AB  " gives 1 + 1 = 2 and keeps "AB".
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
}

std::vector<std::string> screen_rows(const platform::CellGrid& grid) {
    std::vector<std::string> rows;
    for (int r = 1; r <= grid.height(); ++r) {
        std::string text = grid.row_codes(r);
        for (char& c : text) {
            // Done before trimming, so cells with code 0 at the end of a row are cut like blanks.
            if (c == '\0') {
                c = ' ';
            }
        }
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

std::string screen_text(const platform::CellGrid& grid) {
    auto rows = screen_rows(grid);
    // Only rows at the end go; "A", "", "B", "" becomes "A\n\nB".
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += rows[i];
        if (i + 1 < rows.size()) {
            text += '\n';
        }
    }
    return text;
}

platform::Machine TestMachine::machine() {
    platform::Machine parts;
    parts.video = &video;
    parts.keyboard = &keyboard;
    parts.clock = &clock;
    parts.environment = &environment;
    return parts;
}

}  // namespace ondrel::testing
