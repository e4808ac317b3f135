// Disk images as drives, end to end: the built program run headless with an image mapped,
// every command on it, the image checked by fsck.fat -n and read back by mtools after the
// run; the images that are refused at start; and the disk errors of a real image.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/fat_images.hpp"
#include "support/program_run.hpp"

namespace ondrel::testing {
namespace {

ProgramOutcome run_on(const FatImage& image, const std::string& input,
                      std::vector<std::string> arguments = {}) {
    ProgramStart start;
    if (arguments.empty()) {
        arguments = {"--drive", "C=" + image.path()};
    }
    start.arguments = std::move(arguments);
    start.input = input;
    start.directory = std::filesystem::path(image.path()).parent_path();
    start.environment = {"COMSPEC=/bin/sh", "TZ=UTC"};
    return run_program(start);
}

bool shows(const ProgramOutcome& outcome, const std::string& text) {
    return outcome.output.find(text) != std::string::npos;
}

TEST(ImageDrive, EveryCommandWorksOnAnImageAsC) {
    for (const char* options : {"-F 12", "-F 16", "-F 32 -s 1"}) {
        SCOPED_TRACE(options);
        FatImage image(options, std::string(options) == "-F 32 -s 1" ? 40000 : 16384);
        image.put("HELLO.TXT", "hello\r\nworld\r\n");
        image.put("a long name.txt", "long\r\n");
        image.put("SCRIPT.BAT", "display from the script\r\n");
        image.make_directory("SUB");
        const ProgramOutcome outcome =
            run_on(image,
                   "date=06-15-1999\ntime=10:20:30\nfiles\nlist hello.txt\ncopy hello.txt new.txt\n"
                   "properties new.txt\ncd sub\ncurdir\nfiles\ncd \\\nmove new.txt sub\n"
                   "duplicate hello.txt sub\\twice.txt\nprint hello.txt\ndel alongn~1.txt\n"
                   "rndir hello.txt bye.txt\ndo script.bat\n\"fopen,r bye.txt\"\nrun pwd\nexit\n");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(shows(
            outcome, "HELLO   .TXT      ALONGN~1.TXT      SCRIPT  .BAT      SUB         <DIR>"))
            << outcome.output;
        EXPECT_TRUE(shows(outcome, "hello\nworld\n"));
        EXPECT_TRUE(shows(outcome, "Currend directory is C:\\SUB."));
        EXPECT_TRUE(shows(outcome, "        .   <DIR>         .   <DIR>"));
        EXPECT_TRUE(shows(outcome, "from the script"));
        // A program started on an image starts where ondrel began (C: has no host directory).
        EXPECT_TRUE(shows(outcome, std::filesystem::path(image.path()).parent_path().string()));
        EXPECT_EQ(outcome.output.find("Error"), std::string::npos) << outcome.output;
        EXPECT_EQ(image.check(), "");
        EXPECT_EQ(image.get("BYE.TXT"), "hello\r\nworld\r\n");
        EXPECT_EQ(image.get("NEW.TXT"), "hello\r\nworld\r\n");  // move leaves the source
        EXPECT_EQ(image.get("SUB/NEW.TXT"), "hello\r\nworld\r\n");
        EXPECT_EQ(image.get("SUB/TWICE.TXT"), "hello\r\nworld\r\n");
        EXPECT_EQ(image.get("LPTR"), "hello\r\nworld\r\n");
        EXPECT_EQ(image.get("ALONGN~1.TXT"), "<missing>");
        // Written files take the run's clock.
        const auto listing = run_command("MTOOLSRC=/dev/null mdir -i '" + image.path() + "' ::SUB");
        EXPECT_NE(listing.text.find("1999-06-15  10:2"), std::string::npos) << listing.text;
    }
}

TEST(ImageDrive, AttributesLabelsAndPatternsAreTheEntriesOwn) {
    FatImage image("-n MYDISK", 1440);
    image.put("KEEP.TXT", "keep\r\n");
    image.put("GONE.BAK", "1");
    image.put("ALSO.BAK", "2");
    image.put("LOCKED.BAK", "3");
    image.put("SECRET.SYS", "s");
    image.make_directory("SUB");
    image.set_attributes("+r", "LOCKED.BAK");
    image.set_attributes("+h +s", "SECRET.SYS");
    const ProgramOutcome outcome =
        run_on(image, "files\ndir sub\ncurdir\nexitdir\ncurdir\ndel *.bak\n");
    // No label and no hidden or system entry in the listing; read-only kept and refused.
    EXPECT_TRUE(shows(outcome,
                      "KEEP    .TXT      GONE    .BAK      ALSO    .BAK      LOCKED  .BAK\n"
                      "SUB         <DIR>\n"))
        << outcome.output;
    EXPECT_FALSE(shows(outcome, "MYDISK"));
    EXPECT_TRUE(shows(outcome, "Currend directory is C:\\SUB."));
    EXPECT_TRUE(shows(outcome, "Currend directory is C:\\."));
    EXPECT_TRUE(shows(outcome, "Error 75"));
    EXPECT_EQ(image.check(), "");
    // The delete took the files before the read-only one, in directory order.
    EXPECT_EQ(image.get("LOCKED.BAK"), "3");
    EXPECT_EQ(image.get("GONE.BAK"), "<missing>");
    EXPECT_EQ(image.get("ALSO.BAK"), "<missing>");
    EXPECT_EQ(image.get("SECRET.SYS"), "s");
    EXPECT_EQ(image.get("KEEP.TXT"), "keep\r\n");
}

TEST(ImageDrive, FreeSpaceIsFreeClustersTimesClusterSize) {
    struct Case {
        const char* options;
        std::uint64_t kilobytes;
        const char* line;
    };
    const Case cases[] = {
        // 2,847 clusters of 512 bytes, one taken by the file.
        {"", 1440, " 1457152 Bytes free"},
        // A volume of more clusters than DOS's 16 bits hold: 65,535 of 32 KiB at most.
        {"-F 32", 4L * 1024 * 1024, " 2147450880 Bytes free"},
    };
    for (const Case& c : cases) {
        FatImage image(c.options, c.kilobytes);
        image.put("A.TXT", "a\r\n");
        const ProgramOutcome outcome = run_on(image, "files\nexit\n");
        EXPECT_TRUE(shows(outcome, c.line)) << outcome.output;
    }
}

TEST(ImageDrive, APartitionedDiskAndAFloppyWithoutParameterBlockAreDrives) {
    // The first FAT partition of a disk with a master boot record.
    FatImage disk("-F 16", 16384);
    disk.put("INSIDE.TXT", "in the partition\r\n");
    disk.partition(0x06);
    const ProgramOutcome partitioned =
        run_on(disk, "list inside.txt\ncopy inside.txt second.txt\nfiles\nexit\n");
    EXPECT_TRUE(shows(partitioned, "in the partition")) << partitioned.output;
    EXPECT_FALSE(shows(partitioned, "Error")) << partitioned.output;
    EXPECT_EQ(disk.get("SECOND.TXT"), "in the partition\r\n");
    EXPECT_EQ(disk.check(), "");
    // A 720K floppy whose boot sector lost its parameter block: read and written with the
    // standard 720K layout, sector 0 left as it is.
    FatImage floppy("", 720);
    floppy.put("OLD.TXT", "from before\r\n");
    std::vector<std::uint8_t> bytes = floppy.bytes();
    std::fill(bytes.begin(), bytes.begin() + 62, 0);
    floppy.store(bytes);
    const ProgramOutcome plain = run_on(floppy, "list old.txt\ncopy old.txt new.txt\nexit\n");
    EXPECT_TRUE(shows(plain, "from before")) << plain.output;
    EXPECT_FALSE(shows(plain, "Error")) << plain.output;
    const std::vector<std::uint8_t> after = floppy.bytes();
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 512, bytes.begin()));
    // The copy is where the standard layout puts it: with the block put back, mtools reads it
    // and fsck.fat finds the volume sound.
    const std::vector<std::uint8_t> block = FatImage("", 720).bytes();
    std::vector<std::uint8_t> restored = after;
    std::copy(block.begin(), block.begin() + 62, restored.begin());
    floppy.store(restored);
    EXPECT_EQ(floppy.get("NEW.TXT"), "from before\r\n");
    EXPECT_EQ(floppy.check(), "");
}

TEST(ImageDrive, AnImageBesideTheHostDriveCopiesBothWays) {
    FatImage image("", 1440);
    image.put("IN.TXT", "from the image\r\n");
    const std::filesystem::path host = std::filesystem::path(image.path()).parent_path() / "host";
    std::filesystem::create_directory(host);
    {
        std::FILE* file = std::fopen((host / "OUT.TXT").c_str(), "wb");
        std::fputs("from the host\r\n", file);
        std::fclose(file);
    }
    // A: by the environment, as ONDREL_DRIVE_A=FILE maps it.
    ProgramStart start;
    start.arguments = {"--drive", "C=" + host.string()};
    start.environment = {"ONDREL_DRIVE_A=" + image.path()};
    start.input = "copy a:in.txt copied.txt\ncopy out.txt a:out.txt\nfiles\nexit\n";
    const ProgramOutcome outcome = run_program(start);
    EXPECT_EQ(outcome.output.find("Error"), std::string::npos) << outcome.output;
    EXPECT_EQ(image.get("OUT.TXT"), "from the host\r\n");
    EXPECT_TRUE(std::filesystem::exists(host / "copied.txt"));
    EXPECT_EQ(image.check(), "");
}

TEST(ImageDrive, AFileThatIsNoUsableImageIsRefusedAtStart) {
    FatImage image("", 1440);
    const std::filesystem::path folder = std::filesystem::path(image.path()).parent_path();
    {
        std::FILE* file = std::fopen((folder / "notes.txt").c_str(), "wb");
        std::fputs(std::string(4000, 'x').c_str(), file);
        std::fclose(file);
    }
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        const char* why;
    };
    const std::string notes = (folder / "notes.txt").string();
    const Case cases[] = {
        {{"--drive", "D=" + notes}, {}, "sector 0 holds no FAT boot sector"},
        {{"--drive", "C=" + notes}, {}, "sector 0 holds no FAT boot sector"},
        {{}, {"ONDREL_DRIVE_E=" + notes}, "sector 0 holds no FAT boot sector"},
        {{"--drive", "D=/dev/null"}, {}, "is neither a directory nor a disk image file"},
    };
    for (const Case& c : cases) {
        ProgramStart start;
        start.arguments = c.arguments;
        start.environment = c.environment;
        start.input = "files\nexit\n";
        start.directory = folder;
        const ProgramOutcome outcome = run_program(start);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.output, "");
        EXPECT_NE(outcome.errors.find(c.why), std::string::npos) << outcome.errors;
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1)
            << outcome.errors;
    }
    // An image another program holds locked.
    const auto held =
        run_command("setsid flock -x '" + image.path() + "' sleep 30 >/dev/null 2>&1 & echo $!");
    const pid_t holder = static_cast<pid_t>(std::stol(held.text));
    while (run_command("flock -n -s '" + image.path() + "' true").status == 0) {
        ::usleep(10000);
    }
    const ProgramOutcome locked = run_on(image, "files\nexit\n");
    ::kill(-holder, SIGTERM);
    EXPECT_EQ(locked.status, 2);
    EXPECT_NE(locked.errors.find("another program holds it locked"), std::string::npos)
        << locked.errors;
}

TEST(ImageDrive, DiskErrorsOfARealImage) {
    // A root directory with no free entry: a create is refused (75).
    FatImage full_root("", 360);
    for (int i = 0; i < 112; ++i) {
        full_root.put("F" + std::to_string(i), "x");
    }
    full_root.put("F0", "source\r\n");
    EXPECT_TRUE(shows(run_on(full_root, "copy f0 another\nexit\n"), "Error 75"));
    EXPECT_EQ(full_root.check(), "");
    // A full volume: a short write (61), every earlier line kept.
    FatImage small("", 160);
    std::string big;
    for (int i = 0; i < 12000; ++i) {
        big += "line " + std::to_string(i) + " of a file that does not fit\r\n";
    }
    const std::filesystem::path folder = std::filesystem::path(small.path()).parent_path();
    {
        std::FILE* file = std::fopen((folder / "BIG.TXT").c_str(), "wb");
        std::fputs(big.c_str(), file);
        std::fclose(file);
    }
    const ProgramOutcome full =
        run_on(small, "copy a:big.txt c:big.txt\nexit\n",
               {"--drive", "C=" + small.path(), "--drive", "A=" + folder.string()});
    EXPECT_TRUE(shows(full, "Error 61")) << full.output;
    EXPECT_EQ(small.check(), "");
    const std::string kept = small.get("BIG.TXT");
    EXPECT_GT(kept.size(), 100000U);
    EXPECT_EQ(kept, big.substr(0, kept.size()));
    // An image that vanishes during the run: the drive is not ready (71).
    FatImage vanishing("", 1440);
    vanishing.put("A.TXT", "a\r\n");
    EXPECT_TRUE(shows(run_on(vanishing, "files\nrun rm disk.img\nfiles\nexit\n"), "Error 71"));
    // A damaged chain: a disk media error (72).
    FatImage damaged("", 1440);
    damaged.put("LOOP.TXT", std::string(3000, 'l'));
    std::vector<std::uint8_t> bytes = damaged.bytes();
    // Cluster 3's FAT12 entry (the file's second of three) points back at cluster 2.
    bytes[512 + 4] = 0x20;
    bytes[512 + 5] = (bytes[512 + 5] & 0xF0);
    damaged.store(bytes);
    EXPECT_TRUE(shows(run_on(damaged, "list loop.txt\nexit\n"), "Error 72"))
        << run_on(damaged, "list loop.txt\nexit\n").output;
}

TEST(ImageDrive, AnImageThatCannotBeWrittenIsWriteProtected) {
    FatImage image("", 1440);
    image.put("A.TXT", "kept\r\n");
    std::filesystem::path place = std::filesystem::path(image.path()).parent_path();
    std::string path = image.path();
    if (::geteuid() == 0) {
        // Root writes whatever the mode says: the image lies on a read-only mount instead.
        place /= "ro";
        std::filesystem::create_directory(place);
        if (run_command("mount -t tmpfs -o size=4m tmpfs '" + place.string() + "' && cp '" + path +
                        "' '" + place.string() + "/' && mount -o remount,ro '" + place.string() +
                        "'")
                .status != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here";
        }
        path = (place / "disk.img").string();
    } else {
        ::chmod(path.c_str(), 0444);
    }
    // Every change is refused with 70 at its open ("Copying..." never shows); reading works.
    const char* lines[] = {"copy a.txt b.txt", "del a.txt", "rndir a.txt b.txt",
                           "properties new.txt", "list a.txt"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ProgramStart start;
        start.arguments = {"--drive", "C=" + path};
        start.input = std::string(line) + "\nexit\n";
        start.directory = place;
        const ProgramOutcome outcome = run_program(start);
        if (std::string(line).rfind("list", 0) == 0) {
            EXPECT_TRUE(shows(outcome, "kept")) << outcome.output;
            EXPECT_FALSE(shows(outcome, "Error"));
        } else {
            EXPECT_TRUE(shows(outcome, "Error 70")) << outcome.output;
            EXPECT_FALSE(shows(outcome, "Copying..."));
        }
    }
    if (::geteuid() == 0) {
        run_command("umount '" + place.string() + "'");
    }
}

}  // namespace
}  // namespace ondrel::testing
