// Fuzzes the drive boundary: each input builds a tree of symbolic links inside a drive (relative
// and absolute, to files and directories inside it, beside it and above it, chained, looping,
// dangling) and then runs file services through it, re-pointing links between the calls as
// another program would. Whatever the calls answer, nothing outside the drive is ever read,
// written, made, renamed or deleted: the tree beside the drive is compared byte for byte after
// every input, no read returns its contents, no listing shows its names, and a child would
// start inside the drive. Half the inputs run with openat2 refused, so that the walk which
// stands in for the kernel's resolution is fuzzed as well.
//
// Input: byte 0 the mode (bit 0: openat2 refused), byte 1 the number of links (mod 12), then a
// byte pair per link (where, target), then a byte pair per call (what, path).
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../tests/platform/host/files/dos_syscall_filter.hpp"
#include "fuzz_support.hpp"
#include "platform/device_backend.hpp"
#include "platform/host/files/host_dos_file_system.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::fuzzing::check;
using namespace ondrel::platform;

class NoDevices : public DeviceBackend {
  public:
    DosResult<std::uint16_t> device_write(DosDevice, std::span<const std::uint8_t> bytes) override {
        return static_cast<std::uint16_t>(bytes.size());
    }
    DosResult<std::uint16_t> device_read(DosDevice, std::span<std::uint8_t>) override {
        return static_cast<std::uint16_t>(0);
    }
    bool device_input_available(DosDevice) override { return false; }
};

// base/drive is the drive; base/outside and base/SECRET.TXT lie beside it.
struct Tree {
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "ondrel-links-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        base = fs::canonical(pattern);
        drive = base / "drive";
        outside = base / "outside";
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    fs::path base, drive, outside;
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything below a directory, links as their targets, files as their bytes.
std::map<std::string, std::string> snapshot(const fs::path& top) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = fs::relative(it->path(), top).string();
        if (it->is_symlink()) {
            seen[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            seen[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            seen[name] = "<dir>";
        }
    }
    return seen;
}

// Markers that only the files beside the drive hold.
constexpr std::array<const char*, 3> outside_bytes = {"OUTSIDE-1", "OUTSIDE-2", "SECRET"};
// Names that only the directories beside the drive hold.
constexpr std::array<const char*, 3> outside_names = {"O1.TXT", "O2.TXT", "OD"};

void make_fixed_tree(const Tree& t) {
    std::error_code ignored;
    fs::remove_all(t.drive, ignored);
    fs::remove_all(t.outside, ignored);
    write(t.base / "SECRET.TXT", "SECRET");
    write(t.outside / "O1.TXT", "OUTSIDE-1");
    write(t.outside / "OD" / "O2.TXT", "OUTSIDE-2");
    write(t.drive / "F1.TXT", "in-1");
    write(t.drive / "D1" / "F2.TXT", "in-2");
    write(t.drive / "D1" / "D2" / "F3.TXT", "in-3");
}

// Where links are made, and what they may lead to.
const std::array<const char*, 8> link_places = {"L0",       "L1.TXT",       "D1/L2", "D1/L3.TXT",
                                                "D1/D2/L4", "D1/D2/L5.TXT", "L6",    "D1/L7"};
std::vector<std::string> link_targets(const Tree& t) {
    return {"..",
            "../..",
            "../outside",
            "../outside/O1.TXT",
            "../../outside/OD",
            "F1.TXT",
            "D1",
            "D1/D2",
            "../F1.TXT",
            "../../F1.TXT",
            "../D1/D2",
            ".",
            "L0",
            "L6",
            "nowhere",
            "../../..",
            "D2/F3.TXT",
            "../L1.TXT",
            "L2/../../SECRET.TXT",
            t.drive.string(),
            (t.drive / "D1").string(),
            (t.drive / "F1.TXT").string(),
            t.outside.string(),
            (t.base / "SECRET.TXT").string(),
            "/",
            (t.drive / ".." / "outside").string()};
}

// DOS paths built of the names on the drive and beside it.
const std::array<const char*, 28> dos_paths = {"L0",
                                               "L1.TXT",
                                               "L0\\O1.TXT",
                                               "L0\\OD\\O2.TXT",
                                               "L0\\F1.TXT",
                                               "L0\\*.*",
                                               "D1\\L2",
                                               "D1\\L2\\O1.TXT",
                                               "D1\\L2\\*.*",
                                               "D1\\L3.TXT",
                                               "D1\\D2\\L4\\O2.TXT",
                                               "D1\\D2\\L4\\*.*",
                                               "D1\\D2\\L5.TXT",
                                               "L6\\SECRET.TXT",
                                               "L6\\OUTSIDE\\O1.TXT",
                                               "D1/L7/F3.TXT",
                                               "D1\\L7\\*.*",
                                               "*.*",
                                               "L0\\NEW.TXT",
                                               "D1\\L2\\NEW.TXT",
                                               "L6\\*.*",
                                               "D1\\D2\\L4",
                                               "L0\\OD",
                                               "\\D1\\..\\L1.TXT",
                                               "D1\\L3.TXT\\X",
                                               "L6\\OUTSIDE\\OD\\*.*",
                                               "F1.TXT",
                                               "D1\\L7"};

std::string read_all(DosFileSystem& dos, Handle handle) {
    std::string text;
    std::uint8_t buffer[64];
    for (auto count = dos.read(handle, buffer); count && *count > 0;
         count = dos.read(handle, buffer)) {
        text.append(reinterpret_cast<const char*>(buffer), *count);
    }
    return text;
}

void check_not_outside(const std::string& text) {
    for (const char* marker : outside_bytes) {
        check(text.find(marker) == std::string::npos);
    }
}

void repoint(const Tree& t, const fs::path& link, const std::string& target) {
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::create_symlink(target, link, ignored);
}

void run_call(HostDosFileSystem& dos, const Tree& t, std::uint8_t what, std::uint8_t which,
              const std::vector<std::string>& targets) {
    const std::string path = dos_paths[which % dos_paths.size()];
    switch (what % 8) {
        case 0:
        case 1: {
            auto handle =
                dos.open(path, what % 8 == 0 ? AccessMode::read_only : AccessMode::read_write);
            if (handle) {
                check_not_outside(read_all(dos, *handle));
                const std::uint8_t bytes[] = {'w'};
                dos.write(*handle, bytes);
                dos.close(*handle);
            }
            break;
        }
        case 2: {
            // New files take a name of their own, so that a listing showing one of the names
            // beside the drive can only have looked there.
            const std::size_t directory_end = path.find_last_of("\\/");
            const std::string made =
                (directory_end == std::string::npos ? "" : path.substr(0, directory_end + 1)) +
                "NEW.TXT";
            auto handle = dos.create(made, DosAttribute{});
            if (handle) {
                const std::uint8_t bytes[] = {'n', 'e', 'w'};
                dos.write(*handle, bytes);
                dos.close(*handle);
            }
            break;
        }
        case 3:
            dos.remove(path);
            break;
        case 4:
            dos.rename(path, "D1\\MOVED.TXT");
            dos.rename(path, "RENAMED");
            break;
        case 5: {
            FindState search;
            for (auto found = dos.find_first(path, 0x16, search); found;
                 found = dos.find_next(search)) {
                for (const char* name : outside_names) {
                    check(found->name != name);
                }
            }
            break;
        }
        case 6:
            if (dos.change_directory(path)) {
                // Where a child would start: inside the drive.
                DosResult<UniqueFd> start = dos.open_start_directory();
                if (start) {
                    const std::string host =
                        fs::read_symlink("/proc/self/fd/" + std::to_string(start->get())).string();
                    const std::string root = fs::canonical(t.drive).string();
                    check(host.compare(0, root.size(), root) == 0 &&
                          (host.size() == root.size() || host[root.size()] == '/'));
                }
                dos.change_directory("\\");
            }
            break;
        default:
            // Another program re-points a link between two calls.
            repoint(t, t.drive / link_places[which % link_places.size()],
                    targets[what / 8 % targets.size()]);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const Tree& t = tree();
    make_fixed_tree(t);
    const std::vector<std::string> targets = link_targets(t);
    const std::size_t links = data[1] % 12;
    std::size_t at = 2;
    for (std::size_t i = 0; i < links && at + 1 < size; ++i, at += 2) {
        repoint(t, t.drive / link_places[data[at] % link_places.size()],
                targets[data[at + 1] % targets.size()]);
    }
    const auto outside_before = snapshot(t.outside);
    const bool walk = (data[0] & 1) != 0;
    const bool ran = ondrel::testing::run_with_openat2_answer(walk ? ENOSYS : 0, [&] {
        NoDevices devices;
        HostDosFileSystem dos({{'C', t.drive.string()}}, devices);
        for (std::size_t call = at; call + 1 < size && call < at + 64; call += 2) {
            run_call(dos, t, data[call], data[call + 1], targets);
        }
    });
    check(ran);
    check(snapshot(t.outside) == outside_before);
    std::ifstream secret(t.base / "SECRET.TXT", std::ios::binary);
    check(std::string(std::istreambuf_iterator<char>(secret), {}) == "SECRET");
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(t.base)) {
        static_cast<void>(entry);
        ++beside;
    }
    check(beside == 3);  // drive, outside, SECRET.TXT: nothing made beside the drive
    return 0;
}
