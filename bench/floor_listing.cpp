// The floor of a listing that must know every entry's hidden and system attributes: one pass of
// readdir over the directory and one read of the stored attribute (user.DOSATTRIB) per entry,
// on one thread, each name written out. Nothing else a DOS listing needs (names, aliases, order)
// is done, so no listing can be faster. The stored attribute is first asked for with no room
// for a value, as most host files carry none; only one that has a value is read again.
// Usage: floor_listing [DIRECTORY]
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "stored_attribute_call.hpp"

namespace {

bool have_getxattrat = ondrel::bench::getxattrat_number >= 0;

long read_attribute(int directory_fd, const std::string& directory, const char* name, char* buffer,
                    std::uint32_t room) {
    if (have_getxattrat) {
        long length = ondrel::bench::read_stored_value(directory_fd, name, buffer, room);
        if (length >= 0 || errno != ENOSYS) {
            return length;
        }
        have_getxattrat = false;
    }
    std::string path = directory + "/" + name;
    return ::lgetxattr(path.c_str(), "user.DOSATTRIB", buffer, room);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string directory = argc > 1 ? argv[1] : ".";
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        std::perror("opendir");
        return 1;
    }
    const int directory_fd = ::dirfd(listing);
    char value[256];
    unsigned long with_value = 0;
    while (dirent* entry = ::readdir(listing)) {
        long length = read_attribute(directory_fd, directory, entry->d_name, value, 0);
        if (length > 0) {
            length = read_attribute(directory_fd, directory, entry->d_name, value, sizeof value);
            with_value += length > 0 ? 1 : 0;
        }
        std::fputs(entry->d_name, stdout);
        std::fputc('\n', stdout);
    }
    ::closedir(listing);
    std::printf("%lu with a stored attribute\n", with_value);
    return 0;
}
