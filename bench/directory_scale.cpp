// Name resolution at scale: find first/next over every entry of a directory, then open and
// close each name found, then delete each, for 1,000 and 10,000 host files (half of them long
// names that need aliases). Prints the time per entry for both sizes and their ratio; the
// goal is a per-entry cost that stays flat (ratio well under 2).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/dos_file_system.hpp"

namespace {

using namespace ondrel::platform;
using Clock = std::chrono::steady_clock;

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

struct Figures {
    double find_us = 0;
    double open_us = 0;
    double remove_us = 0;
    double total() const { return find_us + open_us + remove_us; }
};

double microseconds_per(Clock::duration elapsed, int count) {
    return std::chrono::duration<double, std::micro>(elapsed).count() / count;
}

bool measure(int count, Figures& figures) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    std::filesystem::path root = pattern;
    for (int i = 0; i < count; ++i) {
        std::string name = i % 2 == 0 ? "F" : "long file name ";
        name += std::to_string(i);
        name += i % 2 == 0 ? ".TXT" : ".text";
        int fd = ::open((root / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
    }
    NoDevices devices;
    HostDosFileSystem dos({{'C', root.string()}}, devices);
    bool ok = true;

    auto start = Clock::now();
    std::vector<std::string> names;
    FindState state;
    for (DosResult<FindEntry> entry = dos.find_first("*.*", 0, state); entry;
         entry = dos.find_next(state)) {
        names.push_back(entry->name);
    }
    figures.find_us = microseconds_per(Clock::now() - start, count);
    ok = ok && static_cast<int>(names.size()) == count;

    start = Clock::now();
    for (const std::string& name : names) {
        DosResult<Handle> handle = dos.open(name, AccessMode::read_only);
        ok = ok && handle.ok();
        if (handle) {
            dos.close(*handle);
        }
    }
    figures.open_us = microseconds_per(Clock::now() - start, count);

    start = Clock::now();
    for (const std::string& name : names) {
        ok = ok && dos.remove(name).ok();
    }
    figures.remove_us = microseconds_per(Clock::now() - start, count);
    ok = ok && std::filesystem::is_empty(root);
    std::filesystem::remove_all(root);
    return ok;
}

}  // namespace

int main() {
    Figures small;
    Figures large;
    // The best of three runs per size, so that one slow moment of the host does not decide.
    for (int run = 0; run < 3; ++run) {
        Figures a;
        Figures b;
        if (!measure(1000, a) || !measure(10000, b)) {
            std::printf("directory scale: a service failed\n");
            return 1;
        }
        if (run == 0 || a.total() < small.total()) {
            small = a;
        }
        if (run == 0 || b.total() < large.total()) {
            large = b;
        }
    }
    for (const auto& [label, figures] : {std::pair{"1,000", small}, std::pair{"10,000", large}}) {
        std::printf(
            "directory of %s files: find %.2f us, open+close %.2f us, delete %.2f us per entry\n",
            label, figures.find_us, figures.open_us, figures.remove_us);
    }
    const double ratio = large.total() / small.total();
    const bool flat = ratio < 2.0;
    std::printf("per-entry cost 10,000 vs 1,000: ratio %.2f (goal < 2) %s\n", ratio,
                flat ? "ok" : "SLOW");
    return flat ? 0 : 1;
}
