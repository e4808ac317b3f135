// Fuzzes reading a text file through a channel: the bytes become a file on a temporary drive
// C:, shifted by a run of filler bytes so that CR, LF and Ctrl-Z land on every position of the
// 128-byte buffer edges, optionally repeated into lines longer than the longest text. The
// channel's end-of-data tests and lines are checked against a plain line splitter written here:
// CR or CR LF ends a line, Ctrl-Z ends the text and is never consumed, every other byte is
// data; a line beyond 32,750 bytes is error 15 and reading past the end error 62. Length
// queries are mixed in at random points and must neither move the reading position nor give
// anything but the file's size.
//
// Input: byte 0 the filler count, byte 1 the repeat mode, byte 2 the pattern of extra calls,
// the rest the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"
#include "platform/video.hpp"
#include "runtime/channels.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/runtime.hpp"

namespace {

using ondrel::fuzzing::raised;

using ondrel::fuzzing::check;

namespace fs = std::filesystem;

constexpr std::size_t longest_text = 32750;

class NoKeys : public ondrel::platform::Keyboard {
  public:
    bool key_available() override { return false; }
    std::optional<ondrel::platform::Key> read_key() override { return std::nullopt; }
};

// One drive for the whole run; each input rewrites its one file.
struct Drive {
    Drive() {
        fs::path base = fs::temp_directory_path() / "ondrel-channel-fuzz-XXXXXX";
        std::string pattern = base.string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root = pattern;
    }
    ~Drive() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

Drive& drive() {
    static Drive instance;
    return instance;
}

// What the reference splitter says the next read gives.
struct Expected {
    bool at_end = false;
    std::size_t line_length = 0;  // for a line: its length, and where the next one starts
    std::size_t next = 0;
};

Expected reference_step(const std::string& bytes, std::size_t at) {
    Expected step;
    if (at >= bytes.size() || bytes[at] == '\x1a') {
        step.at_end = true;
        return step;
    }
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\x1a') {
        ++end;
    }
    step.line_length = end - at;
    step.next = end;
    if (end < bytes.size() && bytes[end] == '\r') {
        step.next = end + 1;
        if (step.next < bytes.size() && bytes[step.next] == '\n') {
            ++step.next;
        }
    }
    return step;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t filler = data[0] % 131;
    const std::uint8_t repeat_mode = data[1];
    std::uint32_t pattern = data[2];
    const std::string body(reinterpret_cast<const char*>(data + 3), size - 3);

    std::string bytes(filler, 'f');
    if ((repeat_mode & 0x80) != 0 && !body.empty()) {
        // Long lines: repeat the text past the longest one (its CRs, if any, still end lines).
        const std::size_t target = longest_text - 64 + (repeat_mode & 0x7F);
        while (bytes.size() < target) {
            bytes += body;
        }
    } else {
        for (int i = 0; i <= (repeat_mode & 0x03); ++i) {
            bytes += body;
        }
    }
    {
        std::ofstream out(drive().root / "DATA.TXT", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    ondrel::platform::Video video(80, 25);
    NoKeys keys;
    ondrel::platform::HostPorts ports(ondrel::platform::PortBindings{});
    ondrel::platform::StandardDevices devices(video, ports, &keys);
    ondrel::platform::HostDosFileSystem dos({{'C', drive().root.string()}}, devices);
    ondrel::platform::Machine machine;
    machine.video = &video;
    machine.keyboard = &keys;
    machine.dos = &dos;
    machine.ports = &ports;
    ondrel::runtime::Runtime runtime(machine);
    ondrel::runtime::Channels& channels = runtime.channels;

    constexpr ondrel::runtime::ChannelNumber number = 3;
    ondrel::runtime::open_channel(channels, "data.txt", number, ondrel::runtime::ChannelMode::Read);

    std::size_t at = 0;
    for (;;) {
        // The extra calls of this step: a second end test, a length query, or neither.
        const std::uint32_t calls = pattern & 0x03;
        pattern = (pattern >> 2) | ((pattern & 0x03) << 6);
        if (calls == 1) {
            check(ondrel::runtime::channel_length(channels, number) ==
                  static_cast<std::int32_t>(bytes.size()));
        }
        const Expected step = reference_step(bytes, at);
        const int at_end = ondrel::runtime::channel_at_end(channels, number);
        check(at_end == (step.at_end ? -1 : 0));
        if (calls == 2) {
            check(ondrel::runtime::channel_at_end(channels, number) == at_end);
        }
        if (calls == 3) {
            check(ondrel::runtime::channel_length(channels, number) ==
                  static_cast<std::int32_t>(bytes.size()));
        }
        if (step.at_end) {
            // Past the end nothing is read, again and again.
            for (int i = 0; i < 2; ++i) {
                check(raised([&] { ondrel::runtime::read_line(channels, number); }) == 62);
                check(ondrel::runtime::channel_at_end(channels, number) == -1);
            }
            break;
        }
        ondrel::runtime::Text line;
        const int error = raised([&] { line = ondrel::runtime::read_line(channels, number); });
        if (step.line_length > longest_text) {
            check(error == 15);
            break;
        }
        check(error == 0);
        check(line == bytes.substr(at, step.line_length));
        at = step.next;
    }
    ondrel::runtime::close_channel(channels, number);
    check(!ondrel::runtime::channel_open(channels, number));
    return 0;
}
