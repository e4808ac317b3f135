// The inputs the benchmarks are measured on: see fixtures.hpp.
#include "fixtures.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace ondrel::bench {

bool make_listing_files(const std::string& directory, int count) {
    ::mkdir(directory.c_str(), 0755);
    // The result of mkdir is not looked at, since the directory may already exist; this open
    // decides whether it is usable.
    int root = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return false;
    }
    bool ok = true;
    char name[64];
    for (int i = 0; i < count && ok; ++i) {
        if (i % 2 == 0) {
            // Both kinds count from 1: i = 0 gives F0000001.TXT, i = 1 gives "quarterly report
            // 1.markdown", i = 2 gives F0000002.TXT.
            std::snprintf(name, sizeof name, "F%07d.TXT", i / 2 + 1);
        } else {
            std::snprintf(name, sizeof name, "quarterly report %d.markdown", i / 2 + 1);
        }
        int fd = ::openat(root, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ok = fd >= 0;
        if (ok) {
            ::close(fd);
        }
    }
    ::close(root);
    return ok;
}

int listed_names(const std::string& transcript) {
    int names = 0;
    // The long names are counted by the .MAR of their aliases. The match is case-sensitive, and
    // each name must appear once in the transcript.
    for (const char* extension : {".TXT", ".MAR"}) {
        for (std::size_t at = transcript.find(extension); at != std::string::npos;
             at = transcript.find(extension, at + 1)) {
            ++names;
        }
    }
    return names;
}

// Each line takes 82 bytes, 8 + 1 + 71 characters plus CR LF, the figure copy_bench divides 10 MB
// by.
bool make_text_file(const std::string& path, int lines) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    for (int i = 0; i < lines; ++i) {
        // 80 characters: a line number, a blank and 71 digits.
        std::fprintf(file, "%08d %071d\r\n", i, i);
    }
    return std::fclose(file) == 0;
}

}  // namespace ondrel::bench
