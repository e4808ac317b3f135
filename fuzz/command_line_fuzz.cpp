// Fuzzes whole runs of the shell: the input is typed at the prompt, line by line (LF is Enter),
// on a fresh temporary drive C: holding a few text files, a script, a read-only file and a
// subdirectory. Launching is disabled: the machine has no launcher, so "execute", "open" and
// "run" must end with a report. Every run must end, with exit status 0, either quietly ("exit"
// or the end of the keys) or with the one-line report whose number is one the run-time layer
// can raise, its location given exactly for numbers below 241. Nothing outside the drive may
// change, and every host file the run opened must be closed at its end.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"
#include "platform/video.hpp"
#include "shell/prompt_cycle.hpp"

namespace {

using ondrel::fuzzing::check;
using ondrel::fuzzing::SettableClock;

namespace fs = std::filesystem;

// The numbers the run-time layer raises.
const std::set<int> error_numbers = {5,  6,  7,  14, 15, 24, 27, 51, 52, 53, 54, 55, 57,
                                     58, 61, 62, 64, 67, 68, 70, 71, 72, 74, 75, 76, 242};

class TypedKeys : public ondrel::platform::Keyboard {
  public:
    TypedKeys(const std::uint8_t* data, std::size_t size, ondrel::platform::CellGrid& grid)
        : grid_(grid) {
        for (std::size_t i = 0; i < size; ++i) {
            keys_.push_back({data[i] == '\n' ? std::uint8_t{13} : data[i], 0});
        }
    }
    bool key_available() override { return !keys_.empty(); }
    std::optional<ondrel::platform::Key> read_key() override {
        if (keys_.empty()) {
            // The last time counts: "CON" may be read past the keys before the prompt is.
            ended_ = true;
            cursor_at_end_ = grid_.cursor();
            return std::nullopt;
        }
        auto key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool ended() const { return ended_; }
    ondrel::platform::Position cursor_at_end() const { return cursor_at_end_; }

  private:
    ondrel::platform::CellGrid& grid_;
    std::deque<ondrel::platform::Key> keys_;
    bool ended_ = false;
    ondrel::platform::Position cursor_at_end_;
};

int open_descriptors() {
    int count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory) != nullptr) {
            ++count;
        }
        ::closedir(directory);
    }
    return count;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The place of the run: outer/ holds the drive, a file that must stay as it is, and the
// printer ports' files.
struct Place {
    Place() {
        std::string pattern = (fs::temp_directory_path() / "ondrel-command-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        outer = pattern;
        drive = outer / "drive";
        write_file(outer / "KEEP.TXT", "outside the drive\r\n");
    }
    ~Place() {
        std::error_code ignored;
        fs::permissions(drive / "RO.TXT", fs::perms::owner_all, ignored);
        fs::remove_all(outer, ignored);
    }

    void fresh_drive() const {
        std::error_code ignored;
        fs::permissions(drive / "RO.TXT", fs::perms::owner_all, ignored);
        fs::remove_all(drive, ignored);
        for (const char* port : {"LPT1.OUT", "LPT2.OUT", "LPT3.OUT"}) {
            fs::remove(outer / port, ignored);
        }
        fs::create_directories(drive / "SUB");
        write_file(drive / "A.TXT", "alpha\r\nbeta\r\n\r\ngamma");
        write_file(drive / "B.TXT",
                   "one\rtwo\nthree\x1a"
                   "after");
        write_file(drive / "SUB" / "C.TXT", "in sub\r\n");
        write_file(drive / "S.TXT", "display from script\r\nfiles\r\ncd sub\r\ncurdir\r\n");
        write_file(drive / "RO.TXT", "read only\r\n");
        fs::permissions(drive / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
    }

    std::set<std::string> outer_names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(outer)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path outer;
    fs::path drive;
};

Place& place() {
    static Place instance;
    return instance;
}

std::string row_before_cursor(const ondrel::platform::CellGrid& grid) {
    ondrel::platform::Position at = grid.cursor();
    std::string text = grid.row_codes(at.row);
    return text.substr(0, static_cast<std::size_t>(at.column - 1));
}

// The report, when the text is one: "Error", the number, and " at pgm-ctr: location".
void check_report(const std::string& text) {
    static const std::regex report("Error ([0-9]+)( at pgm-ctr: ([0-9]+))?");
    std::smatch match;
    check(std::regex_match(text, match, report));
    const int number = std::stoi(match[1].str());
    check(error_numbers.count(number) == 1);
    if (number < 241) {
        check(match[2].matched && std::stoull(match[3].str()) != 0);
    } else {
        check(!match[2].matched);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Place& here = place();
    here.fresh_drive();
    static const std::set<std::string> names_before = here.outer_names();
    static const fs::path start_directory = fs::current_path();
    static const std::size_t start_entries = static_cast<std::size_t>(
        std::distance(fs::directory_iterator(start_directory), fs::directory_iterator()));
    const int descriptors_before = open_descriptors();

    ondrel::platform::Video video(80, 25);
    TypedKeys keys(data, size, video.grid());
    SettableClock clock;
    ondrel::platform::PortBindings bindings;
    for (int port = 0; port < 3; ++port) {
        bindings.printers[static_cast<std::size_t>(port)] =
            (here.outer / ("LPT" + std::to_string(port + 1) + ".OUT")).string();
    }
    for (std::string& serial : bindings.serial) {
        serial = "/dev/null";  // sends are taken at once, nothing ever arrives
    }
    std::optional<int> status;
    {
        ondrel::platform::HostPorts ports(bindings);
        ondrel::platform::StandardDevices devices(video, ports, &keys);
        ondrel::platform::HostDosFileSystem dos({{'C', here.drive.string()}}, devices);
        ondrel::platform::Environment environment({"COMSPEC=/bin/sh", "PATH=/usr/bin:/bin"});
        ondrel::platform::Machine machine;
        machine.video = &video;
        machine.keyboard = &keys;
        machine.clock = &clock;
        machine.dos = &dos;
        machine.ports = &ports;
        machine.environment = &environment;
        machine.launcher = nullptr;  // launching disabled
        status = ondrel::shell::run_shell(machine);
    }
    check(status == 0);

    const ondrel::platform::CellGrid& grid = video.grid();
    const ondrel::platform::Position end = grid.cursor();
    check(end.row >= 1 && end.row < grid.height() && end.column >= 1 && end.column <= grid.width());
    // After the keys ran out nothing but a report can have been written; before that, the
    // run ended at "exit" (after a line end) or with a report as the last thing on the screen.
    const bool quiet_end = keys.ended() && end == keys.cursor_at_end();
    if (!quiet_end) {
        const std::string last = row_before_cursor(grid);
        if (!last.empty() || keys.ended()) {
            check_report(last);
        }
    }

    check(open_descriptors() == descriptors_before);
    check(here.outer_names() == names_before || [&] {
        // The printer ports' files may have appeared; nothing else.
        std::set<std::string> names = here.outer_names();
        for (const char* port : {"LPT1.OUT", "LPT2.OUT", "LPT3.OUT"}) {
            names.erase(port);
        }
        return names == names_before;
    }());
    check(read_file(here.outer / "KEEP.TXT") == "outside the drive\r\n");
    check(static_cast<std::size_t>(std::distance(fs::directory_iterator(start_directory),
                                                 fs::directory_iterator())) == start_entries);
    return 0;
}
