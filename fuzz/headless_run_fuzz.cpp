// Fuzzes the headless front end end to end: the bytes are standard input (read from a memory
// file), the shell runs on a temporary drive whose host names are not all DOS names (long
// names, twins that differ in case, several dots, UTF-8, a leading dot), launching disabled,
// and the transcript goes to another memory file. Every run must end with status 0, and the
// transcript must be valid UTF-8 holding no control code but the LF that ends each row.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/clock.hpp"
#include "platform/code_page_437.hpp"
#include "platform/environment.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/host/terminal/headless_keyboard.hpp"
#include "platform/host/terminal/headless_video.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"
#include "shell/prompt_cycle.hpp"

namespace {

using ondrel::fuzzing::check;
using ondrel::fuzzing::SettableClock;

namespace fs = std::filesystem;

// Binary mode and an explicit length put the bytes, CR LF pairs included, on disk exactly as
// given; a file already of that name is replaced.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Owns one temporary directory for the life of the process: the constructor makes it, fresh()
// refills it before each run, the destructor removes it.
struct Drive {
    Drive() {
        // mkdtemp writes the directory's real name over the six X's, so it needs a string of our
        // own to change, and root is taken only after the call.
        std::string pattern = (fs::temp_directory_path() / "ondrel-headless-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        root = pattern;
    }
    // The error_code form of remove_all reports failure without throwing a filesystem error out of
    // the destructor.
    ~Drive() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Empties the root but keeps the root itself, then builds the same tree again, so files one
    // input made, changed or deleted do not alter what the next input meets.
    void fresh() const {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(root, ignored)) {
            fs::remove_all(entry.path(), ignored);
        }
        fs::create_directories(root / "Sub Dir" / "deeper");
        write_file(root / "A.TXT", "alpha\r\nbeta\r\n");
        write_file(root / "long file name.text", "long\r\n");
        // These two names differ only in case, so a host file system that tells case apart holds
        // both, with different contents.
        write_file(root / "Twin.txt", "twin one\r\n");
        write_file(root / "twin.TXT", "twin two\r\n");
        write_file(root / "a.b.c", "dots\r\n");
        write_file(root / "caf\xc3\xa9.txt", "utf-8 name\r\n");
        write_file(root / ".hidden", "hidden\r\n");
        write_file(root / "Sub Dir" / "inner file.txt", "inner\r\n");
    }
    fs::path root;
};

// The directory is made on the first call and shared by the later ones; its destructor runs at a
// normal exit of the process.
Drive& drive() {
    static Drive instance;
    return instance;
}

// The name is only a label, so each run can use the same one. The caller closes the descriptor.
int memory_file(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    check(fd >= 0);
    return fd;
}

// Rewinds first, because writing left the file offset at the end; then reads up to 4096 bytes at a
// time until read gives no more.
std::string contents(int fd) {
    std::string bytes;
    char chunk[4096];
    check(::lseek(fd, 0, SEEK_SET) == 0);
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Steps over an LF by itself and decodes everything else as one character at a time. A CR fails
// here, as do the codes 0x7F to 0x9F, though they are valid UTF-8.
void check_transcript(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++i;
            continue;
        }
        const ondrel::platform::Utf8Step step = ondrel::platform::decode_utf8(text.substr(i));
        check(step.status == ondrel::platform::Utf8Status::character && step.length > 0);
        check(step.character >= 0x20 && !(step.character >= 0x7F && step.character < 0xA0));
        i += step.length;
    }
    check(text.empty() || text.back() == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    drive().fresh();
    const int input = memory_file("keys");
    const int output = memory_file("transcript");
    std::size_t written = 0;
    // write may take fewer bytes than it was offered, so the rest is offered again; an empty input
    // skips the loop.
    while (written < size) {
        const ssize_t done = ::write(input, data + written, size - written);
        check(done > 0);
        written += static_cast<std::size_t>(done);
    }
    // Without the rewind the keyboard would start reading at the end of the file.
    check(::lseek(input, 0, SEEK_SET) == 0);

    // The block below ends the lives of the devices and the shell's machine before the transcript
    // is read and the descriptors are closed.
    int status = -1;
    {
        ondrel::platform::terminal::HeadlessVideo video(80, 25, output);
        ondrel::platform::terminal::HeadlessKeyboard keys(input, video);
        // Made anew for each input, so a date or time set in one run does not reach the next, and
        // results do not depend on the host's clock.
        SettableClock clock;
        ondrel::platform::PortBindings bindings;
        // Every serial port and printer gets the null device, which swallows output and ends input
        // at once.
        for (std::string& serial : bindings.serial) {
            serial = "/dev/null";
        }
        for (std::string& printer : bindings.printers) {
            printer = "/dev/null";
        }
        ondrel::platform::HostPorts ports(bindings);
        ondrel::platform::StandardDevices devices(video, ports, &keys);
        ondrel::platform::HostDosFileSystem dos({{'C', drive().root.string()}}, devices);
        ondrel::platform::Environment environment({"COMSPEC=/bin/sh"});
        ondrel::platform::Machine machine;
        machine.video = &video;
        machine.keyboard = &keys;
        machine.clock = &clock;
        machine.dos = &dos;
        machine.ports = &ports;
        machine.environment = &environment;
        status = ondrel::shell::run_shell(machine);
        video.finish();
    }
    check(status == 0);
    check_transcript(contents(output));
    ::close(input);
    ::close(output);
    return 0;
}
