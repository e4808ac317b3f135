// The order of a change's writes: a run stopped after any number of them (here: every write
// after the Nth fails, as if the program had been killed there) leaves a volume that fsck.fat
// finds at most lost clusters on, never a cross-link, a chain through free clusters or an entry
// without its data.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "platform/dos_types.hpp"
#include "platform/fat/fat_volume.hpp"
#include "platform/fat/memory_block_device.hpp"
#include "support/fat_images.hpp"

namespace ondrel::platform::fat {
namespace {

using testing::FatImage;

// A device that takes only its first writes: the rest fail as the run had ended.
class StoppingDevice final : public BlockDevice {
  public:
    StoppingDevice(MemoryBlockDevice& device, std::size_t writes)
        : device_(device), left_(writes) {}
    std::uint64_t size_bytes() const override { return device_.size_bytes(); }
    bool writable() const override { return true; }
    DosStatus read(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        return device_.read(offset, bytes);
    }
    DosStatus write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (left_ == 0) {
            stopped_ = true;
            return DosError::write_fault;
        }
        --left_;
        return device_.write(offset, bytes);
    }
    bool stopped() const { return stopped_; }

  private:
    MemoryBlockDevice& device_;
    std::size_t left_;
    bool stopped_ = false;
};

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using Change = std::function<void(FatVolume&)>;

// What fsck.fat may say of a volume a stopped change left: clusters nothing names (or more of
// them than an entry's size needs), the free count they make wrong, and a second table copy
// one entry behind the first (a stop between the copies; the first is the one that counts).
// Anything else is a fault of the order.
std::string faults_beyond_lost_clusters(const std::string& report) {
    static const std::regex allowed(
        "(fsck\\.fat .*|.*: [0-9]+ files, [0-9]+/[0-9]+ clusters|FATs differ but appear to be "
        "intact\\.|"
        "  Using first FAT\\.|/.*|  File size is [0-9]+ bytes, cluster chain length is > [0-9]+ "
        "bytes\\.|"
        ".*[Oo]rphan.*|.*[Rr]eclaim.*|.*unused cluster.*|.*too many clusters.*|.*Truncating.*|"
        ".*[Ff]ree cluster summary.*|.*Auto-?correcting.*|.*Leaving filesystem unchanged.*|"
        ".*Filesystem was changed.*|.*Perform changes.*|.*lost.*|\\s*)");
    std::string faults;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, allowed)) {
            faults += line + "\n";
        }
    }
    return faults;
}

TEST(WriteOrder, AStoppedChangeLeavesAtMostLostClusters) {
    struct Case {
        const char* what;
        Change change;
    };
    const std::string text(5000, 'w');
    const Case cases[] = {
        {"a new file written",
         [&](FatVolume& volume) {
             auto made = volume.create(0, "NEW.TXT", DosAttribute::archive, {});
             if (!made)
                 return;
             auto file = volume.open_file(*made);
             if (!file)
                 return;
             for (std::uint32_t at = 0; at < text.size(); at += 700) {
                 if (!volume.write(
                         *file, at,
                         as_bytes(text).subspan(at, std::min<std::size_t>(700, text.size() - at)),
                         {}))
                     return;
             }
             (void)volume.close(*file);
         }},
        {"a file deleted",
         [](FatVolume& volume) { (void)volume.remove(*volume.find(0, "ALONGN~1.TXT")); }},
        {"a file moved to a directory",
         [](FatVolume& volume) {
             const std::uint32_t sub = volume.find(0, "SUB")->entry.first_cluster;
             (void)volume.rename(*volume.find(0, "OLD.TXT"), sub, "MOVED.TXT");
         }},
        {"a file shortened",
         [](FatVolume& volume) {
             auto file = volume.open_file(*volume.find(0, "OLD.TXT"));
             (void)volume.truncate(*file, 100, {});
         }},
        {"a directory grown by a file",
         [](FatVolume& volume) {
             const std::uint32_t sub = volume.find(0, "SUB")->entry.first_cluster;
             for (int i = 0; i < 20; ++i) {
                 if (!volume.create(sub, "F" + std::to_string(i), 0x20, {}))
                     return;
             }
         }},
    };
    for (const char* options : {"-F 12", "-F 32 -s 1"}) {
        FatImage image(options, std::string(options) == "-F 12" ? 1440 : 40000);
        image.put("a long name.txt", std::string(3000, 'l'));
        image.put("OLD.TXT", std::string(9000, 'o'));
        image.make_directory("SUB");
        const std::vector<std::uint8_t> before = image.bytes();
        for (const Case& c : cases) {
            for (std::size_t writes = 0;; ++writes) {
                SCOPED_TRACE(std::string(options) + ": " + c.what + ", stopped after " +
                             std::to_string(writes) + " writes");
                MemoryBlockDevice memory(before);
                StoppingDevice device(memory, writes);
                std::string_view problem;
                auto volume = FatVolume::open(device, problem);
                ASSERT_NE(volume, nullptr);
                c.change(*volume);
                image.store(memory.bytes());
                const auto checked = testing::run_command("fsck.fat -n '" + image.path() + "'");
                EXPECT_EQ(faults_beyond_lost_clusters(checked.text), "") << checked.text;
                if (!device.stopped()) {
                    EXPECT_EQ(checked.status, 0) << checked.text;  // the whole change: sound
                    break;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ondrel::platform::fat
