// The soak test: one long session of mixed commands (copies, duplicates, moves, prints, lists,
// renames, deletes by name and by pattern, scripts, directory visits, echoes, input, clock
// settings) typed into the whole shell on a temporary drive. The test keeps its own model of
// the drive and carries out every command on it as the line is typed; at the end the drive
// must hold exactly the model's files with exactly its bytes, and the run must have taken
// every line without a report. The live heap is sampled as the session goes: it must stay
// flat, so that no command leaves anything behind per line.
//
// ONDREL_SOAK_LINES sets the number of lines (`make soak` runs 100,000); the default keeps
// `make test` quick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/keyboard.hpp"
#include "support/shell_harness.hpp"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps the heap itself; its own count is the one to read.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr long default_lines = 3000;

long soak_lines() {
    if (const char* setting = std::getenv("ONDREL_SOAK_LINES")) {
        const long lines = std::strtol(setting, nullptr, 10);
        if (lines > 0) {
            return lines;
        }
    }
    return default_lines;
}

// Bytes of heap in use now.
std::size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A text file as a copy writes it: every line (CR or CR LF ends one, Ctrl-Z ends the text)
// followed by CR LF.
std::string copied(const std::string& bytes) {
    std::string out;
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] != '\x1a') {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\x1a') {
            ++end;
        }
        out += bytes.substr(at, end - at) + "\r\n";
        at = end;
        if (at < bytes.size() && bytes[at] == '\r') {
            ++at;
            if (at < bytes.size() && bytes[at] == '\n') {
                ++at;
            }
        }
    }
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

using Files = std::map<std::string, std::string>;  // host path below the root -> bytes

const std::string script_one =
    "duplicate base.txt fromscr.txt\r\n"
    "display from the first script\r\n"
    "; a comment\r\n";
const std::string script_two =
    "copy fromscr.txt scr2.tmp\r\n"
    "list scr2.tmp\r\n"
    "rndir scr2.tmp scr3.tmp\r\n";

// The session: each line is made when the shell asks for its first key, from the model as
// the lines before it left it, and carried out on the model at once.
class Session : public platform::Keyboard {
  public:
    Session(long lines, Files& model) : lines_(lines), model_(model) {}

    bool key_available() override { return true; }
    std::optional<platform::Key> read_key() override {
        if (at_ == pending_.size()) {
            if (queued_.empty()) {
                if (made_ >= lines_) {
                    return std::nullopt;
                }
                make_lines();
            }
            pending_ = queued_.front() + "\r";
            queued_.erase(queued_.begin());
            at_ = 0;
            if (++typed_ % 500 == 0) {
                heap_samples_.push_back(live_heap_bytes());
            }
        }
        const auto code = static_cast<std::uint8_t>(pending_[at_++]);
        return platform::Key{code, static_cast<std::uint8_t>(code == '\r' ? 0x1C : 0)};
    }

    long typed() const { return typed_; }
    const std::vector<std::size_t>& heap_samples() const { return heap_samples_; }

  private:
    void type(std::string line) {
        queued_.push_back(std::move(line));
        ++made_;
    }

    std::vector<std::string> names_where(bool (*wanted)(const std::string&)) const {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : model_) {
            if (wanted(name)) {
                names.push_back(name);
            }
        }
        return names;
    }
    static bool in_root(const std::string& name) { return name.find('/') == std::string::npos; }
    static bool changeable(const std::string& name) {
        return in_root(name) && name != "BASE.TXT" && name != "MIXED.TXT" && name != "S1.BAT" &&
               name != "S2.BAT" && name != "LPTR";
    }
    static bool readable(const std::string& name) { return in_root(name) && name != "LPTR"; }
    static bool temporary(const std::string& name) {
        return in_root(name) && name.size() > 4 && name.substr(name.size() - 4) == ".TMP";
    }
    static bool in_sub(const std::string& name) { return name.rfind("SUB/", 0) == 0; }

    std::string pick(const std::vector<std::string>& names) {
        return names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random_)];
    }
    // A changeable name of the pool, other than the one given.
    std::string pool_name(const std::string& other) {
        static const std::vector<std::string> pool = {"F0.TXT", "F1.TXT", "F2.TXT", "F3.TXT",
                                                      "F4.TXT", "F5.TXT", "F6.TXT", "F7.TXT",
                                                      "G0.TMP", "G1.TMP", "G2.TMP", "G3.TMP"};
        std::string name;
        do {
            name = pick(pool);
        } while (name == other);
        return name;
    }

    // One line or a few, of a kind picked at random.
    void make_lines() {
        const std::vector<std::string> sources = names_where(readable);
        const std::vector<std::string> changeables = names_where(changeable);
        switch (std::uniform_int_distribution<int>(0, 15)(random_)) {
            case 0:
            case 1:
                make_copy(pick(sources));
                break;
            case 2:
                make_rename(changeables);
                break;
            case 3:
                make_delete(changeables);
                break;
            case 4:
                make_temporary_erase();
                break;
            case 5:
                type(lower("list " + pick(sources)));
                break;
            case 6:
                make_move(pick(sources));
                break;
            case 7:
                make_print(pick(sources));
                break;
            case 8:
                make_first_script();
                break;
            case 9:
                make_second_script();
                break;
            case 10:
                make_subdirectory_visit();
                break;
            case 11:
                make_subdirectory_delete();
                break;
            case 12:
                type("get");
                type("some typed text, with a comma");
                break;
            case 13:
                type(lower("properties " + pick(sources)));
                break;
            case 14:
                type(random_() % 2 != 0 ? "time=12:34:56" : "date=6-15-2001");
                type(random_() % 2 != 0 ? "time" : "date");
                break;
            default:
                type(random_() % 8 == 0 ? "cls" : "display line " + std::to_string(made_));
                break;
        }
    }

    void make_copy(const std::string& source) {
        const std::string target = pool_name(source);
        type(lower((random_() % 2 != 0 ? "copy " : "duplicate ") + source + " " + target));
        model_[target] = copied(model_[source]);
    }

    void make_rename(const std::vector<std::string>& changeables) {
        if (!changeables.empty()) {
            const std::string old_name = pick(changeables);
            std::string new_name = pool_name(old_name);
            if (model_.count(new_name) == 0) {
                type(lower("rndir " + old_name + " " + new_name));
                model_[new_name] = model_[old_name];
                model_.erase(old_name);
                return;
            }
        }
        type("; nothing to rename");
    }

    void make_delete(const std::vector<std::string>& changeables) {
        if (changeables.empty()) {
            type("display nothing to delete");
            return;
        }
        const std::string name = pick(changeables);
        // Not "delete": the "del" test of the chain runs first on such a line.
        type(lower((random_() % 2 != 0 ? "del " : "erase ") + name));
        model_.erase(name);
    }

    void make_temporary_erase() {
        if (names_where(temporary).empty()) {
            type("put nothing temporary");
            return;
        }
        type("erase *.tmp");
        for (const std::string& name : names_where(temporary)) {
            model_.erase(name);
        }
    }

    void make_move(const std::string& source) {
        type(lower("move " + source + " sub"));
        model_["SUB/" + source] = copied(model_[source]);
    }

    void make_print(const std::string& source) {
        type(lower("print " + source));
        model_["LPTR"] = copied(model_[source]);
    }

    void make_first_script() {
        type("do s1.bat");
        model_["FROMSCR.TXT"] = copied(model_["BASE.TXT"]);
    }

    void make_second_script() {
        // The script's rename needs its new name free.
        if (model_.count("FROMSCR.TXT") != 0 && model_.count("SCR3.TMP") == 0) {
            type("do s2.bat");
            model_["SCR3.TMP"] = copied(model_["FROMSCR.TXT"]);
        } else {
            type("curdir");
        }
    }

    void make_subdirectory_visit() {
        type("cd sub");
        type("files");
        type("curdir");
        type("cd ..");
    }

    void make_subdirectory_delete() {
        if (!names_where(in_sub).empty() && random_() % 4 == 0) {
            type("del sub\\");
            for (const std::string& name : names_where(in_sub)) {
                model_.erase(name);
            }
        } else {
            type("files");
        }
    }

    long lines_;
    Files& model_;
    std::mt19937 random_{20240611};
    std::vector<std::string> queued_;
    std::string pending_;
    std::size_t at_ = 0;
    long made_ = 0;
    long typed_ = 0;
    std::vector<std::size_t> heap_samples_;
};

// The files below root by their DOS names (the model's): a host name in any case counts as
// its upper-case self, and two host files of one DOS name are a fault of their own.
Files files_below(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::string name = fs::relative(entry.path(), root).generic_string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!files.emplace(name, std::move(bytes)).second) {
                files["twins of " + name] = "";
            }
        }
    }
    return files;
}

TEST(Soak, LongMixedSessionLeavesExactlyTheModelsFilesWithFlatMemory) {
    ShellHarness shell;
    Files model = {
        {"BASE.TXT", "first line\r\nsecond line\r\nthird\r\n"},
        {"MIXED.TXT", "one\rtwo\r\nthree\nstill three\x1a never read"},
        {"S1.BAT", script_one},
        {"S2.BAT", script_two},
    };
    for (const auto& [name, bytes] : model) {
        shell.drive.write_file(name, bytes);
    }
    fs::create_directory(shell.drive.path() / "SUB");

    const long lines = soak_lines();
    Session session(lines, model);
    shell.machine.keyboard = &session;
    EXPECT_EQ(shell.run(), 0);

    // Every line was taken (a report would have ended the run early), and none shows one.
    EXPECT_GE(session.typed(), lines) << shell.screen();
    for (const std::string& row : shell.rows()) {
        ASSERT_NE(row.rfind("Error ", 0), 0U) << row;
    }
    EXPECT_EQ(files_below(shell.drive.path()), model);

    // The heap after the first tenth of the run is the mark: it may not grow with the lines.
    const std::vector<std::size_t>& samples = session.heap_samples();
    ASSERT_GE(samples.size(), 4U);
    const std::size_t warm = samples.size() / 10;
    const std::size_t mark = *std::max_element(samples.begin(), samples.begin() + warm + 1);
    const std::size_t peak = *std::max_element(samples.begin() + warm, samples.end());
    EXPECT_LE(peak, mark + std::size_t{32} * 1024) << "heap grew from " << mark << " to " << peak;
}

}  // namespace
}  // namespace ondrel::testing
