// errno -> DOS error code, in one place. First the code DOS would mean, then the "allowed
// codes" rule of MS-DOS 3+: a code not on the call's list is answered with the call's
// fallback.
#include "platform/host/host_errors.hpp"

#include <array>
#include <cerrno>

namespace ondrel::platform {

namespace {

using enum DosError;

struct AllowedCodes {
    std::array<DosError, 8> codes;  // none marks the unused places
    DosError fallback;
};

AllowedCodes allowed_codes(DosFunction function) {
    switch (function) {
        case DosFunction::create:
            return {{file_not_found, path_not_found, too_many_open_files}, access_denied};
        case DosFunction::create_new:
            return {{file_not_found, path_not_found, too_many_open_files, file_exists},
                    access_denied};
        case DosFunction::open:
            return {{file_not_found, path_not_found, too_many_open_files, invalid_access_code,
                     unknown_media},
                    access_denied};
        case DosFunction::close:
            return {{}, invalid_handle};
        case DosFunction::read:
        case DosFunction::write:
            return {{invalid_handle}, access_denied};
        case DosFunction::remove:
            return {{file_not_found, path_not_found}, access_denied};
        case DosFunction::seek:
            return {{invalid_handle}, invalid_function};
        case DosFunction::attributes:
            return {{invalid_function, file_not_found, path_not_found}, access_denied};
        case DosFunction::make_directory:
            return {{file_not_found, path_not_found}, access_denied};
        case DosFunction::remove_directory:
            return {{file_not_found, path_not_found, remove_current_directory}, access_denied};
        case DosFunction::change_directory:
            return {{file_not_found}, path_not_found};
        case DosFunction::get_current_directory:
            return {{unknown_media}, invalid_drive};
        case DosFunction::find_first:
            return {{file_not_found, path_not_found}, no_more_files};
        case DosFunction::find_next:
            return {{}, no_more_files};
        case DosFunction::rename:
            return {{file_not_found, path_not_found, remove_current_directory, not_same_device},
                    access_denied};
        case DosFunction::exec:
            return {{invalid_function, file_not_found, path_not_found, too_many_open_files,
                     insufficient_memory, invalid_environment, invalid_format},
                    access_denied};
        case DosFunction::device_info:
            return {{invalid_function, invalid_handle, invalid_data, invalid_drive}, access_denied};
        case DosFunction::free_space:
            return {{}, invalid_drive};
    }
    return {{}, access_denied};
}

bool takes_drive_number(DosFunction function) {
    return function == DosFunction::get_current_directory || function == DosFunction::free_space ||
           function == DosFunction::device_info;
}

bool is_handle_call(DosFunction function) {
    return function == DosFunction::read || function == DosFunction::write ||
           function == DosFunction::close || function == DosFunction::seek ||
           function == DosFunction::device_info;
}

// A missing entry (ENOENT). chdir/mkdir/rmdir name a directory: a missing one is a bad path.
// Find first in an existing directory simply found nothing.
DosError missing_entry_code(const HostFailure& failure) {
    const DosFunction function = failure.function;
    if (function == DosFunction::change_directory || function == DosFunction::make_directory ||
        function == DosFunction::remove_directory) {
        return path_not_found;
    }
    if (function == DosFunction::find_first) {
        return failure.parent_exists ? no_more_files : path_not_found;
    }
    if (function == DosFunction::find_next) {
        return no_more_files;
    }
    return failure.parent_exists ? file_not_found : path_not_found;
}

// A device that is not there (ENXIO, ENODEV): a bad drive for a call that names one, a drive
// not ready under an open handle, a bad path otherwise.
DosError missing_device_code(DosFunction function) {
    if (takes_drive_number(function)) {
        return invalid_drive;
    }
    return is_handle_call(function) ? drive_not_ready : path_not_found;
}

// The code DOS means by the host condition, before the allowed-codes rule.
DosError meant_code(const HostFailure& failure) {
    const DosFunction function = failure.function;
    switch (failure.error_number) {
        case ENOENT:
            return missing_entry_code(failure);
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            // A file where a directory should be, an endless link chain, an over-long path:
            // DOS knows all of them as a bad path.
            return path_not_found;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENOTEMPTY:
        case EBUSY:
        case EOVERFLOW:
            return access_denied;
        case EROFS:
            // DOS raises a critical error for a write-protected disk; the program's handler
            // fails the call and reports 13h.
            return write_protected;
        case EEXIST:
            return function == DosFunction::create_new ? file_exists : access_denied;
        case EMFILE:
        case ENFILE:
            return too_many_open_files;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            // A full disk is a short write in DOS; an entry that cannot be made is access
            // denied.
            return function == DosFunction::write ? none : access_denied;
        case EIO:
            if (function == DosFunction::read) {
                return read_fault;
            }
            return function == DosFunction::write ? write_fault : general_failure;
        case EBADF:
            return invalid_handle;
        case EINVAL:
            return function == DosFunction::seek || function == DosFunction::device_info
                       ? invalid_function
                       : invalid_data;
        case ENOMEM:
            return insufficient_memory;
        case ENOEXEC:
            return invalid_format;
        case E2BIG:
            return function == DosFunction::exec ? invalid_environment : insufficient_memory;
        case ETXTBSY:
            // A running program opened for writing: what DOS calls a sharing violation.
            return sharing_violation;
        case ENXIO:
        case ENODEV:
            return missing_device_code(function);
        case ESPIPE:
            return function == DosFunction::seek ? none : access_denied;
        default:
            return access_denied;
    }
}

// Running out of descriptors is what it is for every call, never "not found" nor the call's
// fallback: a user must not be told that existing files do not exist.
bool passes_through(DosError code) {
    auto value = static_cast<unsigned>(code);
    return (value >= 19 && value <= 32) || code == none || code == too_many_open_files;
}

}  // namespace

DosError dos_error_from_host(const HostFailure& failure) {
    const DosError meant = meant_code(failure);
    if (passes_through(meant)) {
        return meant;
    }
    AllowedCodes allowed = allowed_codes(failure.function);
    for (DosError code : allowed.codes) {
        if (code != none && code == meant) {
            return meant;
        }
    }
    return meant == allowed.fallback ? meant : allowed.fallback;
}

}  // namespace ondrel::platform
