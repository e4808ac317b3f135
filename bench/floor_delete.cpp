// The floor of "del *.*" as a DOS delete must do it: one readdir pass, then for each entry
// that is no directory the checks made at the moment of the delete (its stored attribute,
// user.DOSATTRIB, which leaves hidden and system files out and refuses a read-only bit, then
// its kind and write bit) and the unlink. One thread; nothing else a shell does.
// Usage: floor_delete [DIRECTORY]
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stored_attribute_call.hpp"

namespace {

using ondrel::bench::getxattrat_number;

// The stored attribute's bits (0 when there is none), read relative to the directory.
unsigned stored_bits(int directory_fd, const char* name) {
    char value[256];
    long length = ondrel::bench::read_stored_value(directory_fd, name, value, sizeof value - 1);
    if (length <= 0) {
        return 0;
    }
    value[length] = '\0';
    return static_cast<unsigned>(std::strtoul(value, nullptr, 0));
}

}  // namespace

int main(int argc, char** argv) {
    if (getxattrat_number < 0) {
        std::puts("floor_delete: no getxattrat on this machine");
        return 1;
    }
    const std::string directory = argc > 1 ? argv[1] : ".";
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        std::perror("opendir");
        return 1;
    }
    const int directory_fd = ::dirfd(listing);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        if (entry->d_type != DT_DIR) {
            names.emplace_back(entry->d_name);
        }
    }
    unsigned long deleted = 0;
    for (const std::string& name : names) {
        if ((stored_bits(directory_fd, name.c_str()) & 0x07U) != 0) {  // hidden, system, read-only
            continue;
        }
        struct stat info {};
        if (::fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) {
            continue;
        }
        deleted += ::unlinkat(directory_fd, name.c_str(), 0) == 0 ? 1 : 0;
    }
    ::closedir(listing);
    std::printf("%lu deleted\n", deleted);
    return 0;
}
