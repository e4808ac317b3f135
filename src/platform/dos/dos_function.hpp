// The INT 21h file functions, named where a failure is turned into the code of the call.
#pragma once

#include <cstdint>

namespace ondrel::platform {

// The INT 21h functions a failure can belong to: each call has its own list of the codes it
// may answer with, so whatever fails below the kernel is told which call it serves.
enum class DosFunction : std::uint8_t {
    create,                 // 3Ch
    create_new,             // 5Bh
    open,                   // 3Dh
    close,                  // 3Eh
    read,                   // 3Fh
    write,                  // 40h
    remove,                 // 41h
    seek,                   // 42h
    attributes,             // 43h
    make_directory,         // 39h
    remove_directory,       // 3Ah
    change_directory,       // 3Bh
    get_current_directory,  // 47h
    find_first,             // 4Eh
    find_next,              // 4Fh
    rename,                 // 56h
    exec,                   // 4Bh
    device_info,            // 4400h/4401h
    free_space,             // 36h
};

}  // namespace ondrel::platform
