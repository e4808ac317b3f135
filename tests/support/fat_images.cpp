/*
 * Drives mkfs.fat, mtools, dd and fsck.fat through the shell to make, fill, read and check a FAT
 * image in a temporary directory. The constructor makes disk.img, and the other methods work on
 * that one file, so its bytes are the state they share. The partition offset is 0 until
 * partition() puts a boot record in front of the volume; from then on the mtools calls address the
 * volume by offset, and check() copies it out first.
 */
#include "support/fat_images.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ondrel::testing {

namespace {

// Makes text a single word for the POSIX shell. An apostrophe cannot stand inside single quotes,
// so it closes them, adds an escaped one and opens them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// mtools reads its configuration from the user's files: none is read here, and the sanity
// checks that would refuse a hand-made partition are off.
const char* const mtools_environment = "MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 ";

}  // namespace

// The status stays -1 when the pipe cannot be opened, and is -1 too when the shell did not exit
// normally, for example when a signal ended it.
CommandOutput run_command(const std::string& command_line) {
    CommandOutput output;
    // mkfs.fat and fsck.fat live in the system folders, which a user's PATH may lack.
    const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command_line + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    // Reads to the end of the output before pclose waits for the shell; a command with more output
    // than the pipe holds could not finish otherwise.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.text.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The -C option creates the file itself, with the size counted in blocks of 1024 bytes.
FatImage::FatImage(const std::string& mkfs_options, std::uint64_t kilobytes) {
    const CommandOutput made = run_command("mkfs.fat " + mkfs_options + " -C " + quoted(path()) +
                                           " " + std::to_string(kilobytes));
    EXPECT_EQ(made.status, 0) << made.text;
}

std::string FatImage::path() const {
    return (directory_.path() / "disk.img").string();
}

// After partition() the offset is 2048 * 512, so the name ends in disk.img@@1048576.
std::string FatImage::mtools_image() const {
    return partition_offset_ == 0 ? quoted(path())
                                  : quoted(path() + "@@" + std::to_string(partition_offset_));
}

void FatImage::make_directory(const std::string& dos_path) const {
    const CommandOutput done = run_command(std::string(mtools_environment) + "mmd -i " +
                                           mtools_image() + " " + quoted("::" + dos_path));
    EXPECT_EQ(done.status, 0) << done.text;
}

// The bytes pass through source.bin, which each call overwrites; -o lets mcopy replace a file
// already in the image without asking.
void FatImage::put(const std::string& dos_path, const std::string& bytes) const {
    const std::string source = (directory_.path() / "source.bin").string();
    directory_.write_file("source.bin", bytes);
    const CommandOutput done =
        run_command(std::string(mtools_environment) + "mcopy -o -i " + mtools_image() + " " +
                    quoted(source) + " " + quoted("::" + dos_path));
    EXPECT_EQ(done.status, 0) << done.text;
}

std::string FatImage::get(const std::string& dos_path) const {
    const std::string target = (directory_.path() / "read-back.bin").string();
    // Removes the file of an earlier call, so that what is read back comes from this copy.
    std::remove(target.c_str());
    const CommandOutput done =
        run_command(std::string(mtools_environment) + "mcopy -n -i " + mtools_image() + " " +
                    quoted("::" + dos_path) + " " + quoted(target));
    // A failed copy is an answer here and not a test failure, so a test can check that a file is
    // absent.
    if (done.status != 0) {
        return "<missing>";
    }
    return directory_.read_file("read-back.bin");
}

// The flags go in unquoted, so that the shell splits "+r +h" into two arguments.
void FatImage::set_attributes(const std::string& flags, const std::string& dos_path) const {
    const CommandOutput done =
        run_command(std::string(mtools_environment) + "mattrib -i " + mtools_image() + " " + flags +
                    " " + quoted("::" + dos_path));
    EXPECT_EQ(done.status, 0) << done.text;
}

std::vector<std::string> FatImage::listing(const std::string& dos_directory) const {
    // mdir -a lists hidden and system entries too, in directory order, "." and ".." included.
    const CommandOutput done = run_command(std::string(mtools_environment) + "mdir -a -i " +
                                           mtools_image() + " " + quoted("::" + dos_directory));
    std::vector<std::string> names;
    std::istringstream lines(done.text);
    std::string line;
    while (std::getline(lines, line)) {
        // Entry lines begin with the name; blank lines, the indented lines around them and the
        // "Directory" heading are skipped. The length check also keeps the substr calls below in
        // range.
        if (line.size() < 13 || line[0] == ' ' || line.rfind("Directory", 0) == 0) {
            continue;
        }
        // The name fills columns 0 to 7 and the extension columns 9 to 11: "README   TXT" gives
        // README.TXT.
        std::string base = line.substr(0, 8);
        std::string extension = line.substr(9, 3);
        base.erase(base.find_last_not_of(' ') + 1);
        // For an all-blank extension the search gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased and no dot is added.
        extension.erase(extension.find_last_not_of(' ') + 1);
        std::string name = extension.empty() ? base : base + "." + extension;
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        names.push_back(name);
    }
    return names;
}

std::string FatImage::check() const {
    std::string target = quoted(path());
    // fsck.fat expects the volume at the start of its file, so dd copies everything from sector
    // 1048576 / 512 = 2048 on into a file of its own.
    if (partition_offset_ != 0) {
        target = quoted((directory_.path() / "partition.img").string());
        run_command("dd status=none if=" + quoted(path()) + " of=" + target +
                    " bs=512 skip=" + std::to_string(partition_offset_ / 512));
    }
    const CommandOutput done = run_command("fsck.fat -n " + target);
    std::istringstream lines(done.text);
    std::string line;
    std::string faults;
    while (std::getline(lines, line)) {
        const bool banner = line.rfind("fsck.fat ", 0) == 0;
        const bool summary = line.find(" files, ") != std::string::npos;
        if (!banner && !summary) {
            faults += line + "\n";
        }
    }
    // A failure without a message still gives text, so an empty result means both status 0 and
    // nothing reported.
    if (done.status != 0 && faults.empty()) {
        faults = "fsck.fat ended with status " + std::to_string(done.status);
    }
    return faults;
}

std::vector<std::uint8_t> FatImage::bytes() const {
    std::ifstream in(path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FatImage::store(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Reads the volume before store() overwrites the file with the boot record, the gap and the
// volume. A second call would wrap the first boot record along with the volume, so call it at most
// once for an image.
void FatImage::partition(std::uint8_t type) {
    constexpr std::uint64_t first_sector = 2048;
    const std::vector<std::uint8_t> volume = bytes();
    std::vector<std::uint8_t> disk(first_sector * 512, 0);
    const auto sectors = static_cast<std::uint32_t>(volume.size() / 512);
    // The first of the four rows of the partition table, which starts at byte 446 of the boot
    // record.
    std::uint8_t* row = disk.data() + 446;
    row[4] = type;
    for (int i = 0; i < 4; ++i) {
        // Start sector and sector count are stored low byte first: 2048 is 0x800 and becomes 00 08
        // 00 00.
        row[8 + i] = static_cast<std::uint8_t>(first_sector >> (8 * i));
        row[12 + i] = static_cast<std::uint8_t>(sectors >> (8 * i));
    }
    disk[510] = 0x55;
    disk[511] = 0xAA;
    disk.insert(disk.end(), volume.begin(), volume.end());
    store(disk);
    partition_offset_ = first_sector * 512;
}

}  // namespace ondrel::testing
