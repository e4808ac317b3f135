// Opening, creating and deleting the entries of a host directory, each as the host finds it
// beneath the drive's root at that moment: the kernel is shown what the entry is, and what is
// opened, emptied or removed is that very object.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/host_directory.hpp"
#include "platform/host/files/host_file.hpp"
#include "platform/host/files/new_host_name.hpp"
#include "platform/host/host_errors.hpp"

namespace ondrel::platform {

namespace {

int host_open_flags(AccessMode mode) {
    switch (mode) {
        case AccessMode::write_only:
            return O_WRONLY;
        case AccessMode::read_write:
            return O_RDWR;
        case AccessMode::read_only:
            break;
    }
    return O_RDONLY;
}

// An existing entry as the host finds it now, by a descriptor that opens nothing (no FIFO or
// device node acts on it).
struct FoundFile {
    std::string relative;
    UniqueFd fd;  // O_PATH
    struct stat info {};
    dos::EntryNow now;
};

DosResult<FoundFile> find_file(const HostDirectory& where, const DirectoryEntry& entry,
                               bool want_attribute, DosFunction function) {
    FoundFile found;
    found.relative = where.relative_of(entry);
    HostOpen opened = where.drive().root().open(found.relative, O_PATH);
    if (!opened.ok()) {
        return dos_error_from_host({opened.error_number, function, true});
    }
    ObjectStat now = stat_descriptor(opened.fd.get());
    if (!now.ok()) {
        return dos_error_from_host({now.error_number, function, true});
    }
    found.fd = std::move(opened.fd);
    found.info = now.info;
    found.now.kind = entry_kind(now.info.st_mode);
    found.now.identity = {static_cast<std::uint64_t>(now.info.st_dev),
                          static_cast<std::uint64_t>(now.info.st_ino)};
    if (want_attribute) {
        set_attribute_now(
            found.now, now.info, S_ISDIR(now.info.st_mode), entry.host_name,
            read_stored_attribute_of(found.fd.get(), where.drive().root(), found.relative),
            function);
    }
    return found;
}

// The file found opened for real, as the same regular file, never blocking on the way.
DosResult<UniqueFd> open_found(const HostDirectory& where, const FoundFile& found, int flags,
                               DosFunction function) {
    HostOpen opened = where.drive().root().open(found.relative, flags | O_NOCTTY | O_NONBLOCK);
    if (!opened.ok()) {
        return dos_error_from_host({opened.error_number, function, true});
    }
    ObjectStat now = stat_descriptor(opened.fd.get());
    if (!now.ok() || !S_ISREG(now.info.st_mode) || !same_object(now.info, found.info)) {
        return DosError::access_denied;  // replaced by something else meanwhile
    }
    const int status = ::fcntl(opened.fd.get(), F_GETFL);
    if (status >= 0) {
        ::fcntl(opened.fd.get(), F_SETFL, status & ~O_NONBLOCK);
    }
    return std::move(opened.fd);
}

std::unique_ptr<dos::DriveFile> host_file(UniqueFd fd, const struct stat& info) {
    return std::make_unique<HostFile>(std::move(fd),
                                      dos::FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                        static_cast<std::uint64_t>(info.st_ino)});
}

// The created file's attributes. Read-only holds from now on; the handle may still write, as
// in DOS. The stored attribute follows the new bits in the form it had; a file without one
// gets them with archive in the text form. Everything that could refuse the create was checked
// before the file was touched: a failure here leaves the bits the file already had.
void give_attributes(int fd, const struct stat& info, DosAttribute attribute) {
    if (attribute.is_read_only()) {
        ::fchmod(fd, info.st_mode & ~static_cast<mode_t>(0222));
    }
    static_cast<void>(store_created_attribute(fd, attribute.raw()));
}

// An existing file opened to be emptied by a create, when the kernel allows it. An entry DOS
// cannot see (a link leading outside the drive) is never written through.
DosResult<UniqueFd> open_to_replace(const HostDirectory& where, const DirectoryEntry& entry,
                                    dos::EntryDecision decide) {
    DosResult<FoundFile> found = find_file(where, entry, true, DosFunction::create);
    if (!found) {
        return found.error() == DosError::file_not_found ? DosError::access_denied : found.error();
    }
    if (DosStatus allowed = decide(found->now); !allowed) {
        return allowed.error();
    }
    // Emptied only once the file opened is known to be the one checked: a link re-pointed
    // between the two opens must not cost another file its contents.
    DosResult<UniqueFd> opened = open_found(where, *found, O_RDWR, DosFunction::create);
    if (opened && retry_interrupted([&] { return ::ftruncate(opened->get(), 0); }) != 0) {
        return dos_error_from_host({errno, DosFunction::create, true});
    }
    return opened;
}

// A new file made under its DOS name, never through a host entry DOS cannot see.
DosResult<UniqueFd> make_new_file(const HostDirectory& where, const std::string& host_name) {
    HostOpen made = where.drive().root().open(join_relative(where.relative(), host_name),
                                              O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (!made.ok()) {
        DosError error = dos_error_from_host({made.error_number, DosFunction::create, true});
        return error == DosError::file_not_found ? DosError::path_not_found : error;
    }
    return std::move(made.fd);
}

}  // namespace

DosResult<std::unique_ptr<dos::DriveFile>> HostDirectory::open_file(std::string_view dos_name,
                                                                    AccessMode mode,
                                                                    bool want_attribute,
                                                                    dos::EntryDecision decide) {
    DosResult<const DirectoryEntry*> looked_up = entry_of(dos_name, DosFunction::open);
    if (!looked_up) {
        return looked_up.error();
    }
    if (*looked_up == nullptr) {
        return DosError::file_not_found;
    }
    DosResult<FoundFile> found = find_file(*this, **looked_up, want_attribute, DosFunction::open);
    if (!found) {
        return found.error();
    }
    if (DosStatus allowed = decide(found->now); !allowed) {
        return allowed.error();
    }
    DosResult<UniqueFd> fd = open_found(*this, *found, host_open_flags(mode), DosFunction::open);
    if (!fd) {
        return fd.error();
    }
    return host_file(std::move(*fd), found->info);
}

DosResult<std::unique_ptr<dos::DriveFile>> HostDirectory::create_file(std::string_view dos_name,
                                                                      DosAttribute attribute,
                                                                      dos::EntryDecision decide) {
    DosResult<const DirectoryEntry*> looked_up = entry_of(dos_name, DosFunction::create);
    if (!looked_up) {
        return looked_up.error();
    }
    const DirectoryEntry* entry = *looked_up;
    const std::string host_name = new_host_name(dos_name);
    DosResult<UniqueFd> opened =
        entry != nullptr ? open_to_replace(*this, *entry, decide) : make_new_file(*this, host_name);
    if (!opened) {
        return opened.error();
    }
    UniqueFd fd = std::move(*opened);
    ObjectStat info = stat_descriptor(fd.get());
    give_attributes(fd.get(), info.info, attribute);
    if (entry == nullptr) {
        drive_.cache().note_added(
            relative_, fd_.get(),
            DirectoryEntry{host_name, std::string(dos_name), false, false, std::nullopt});
    }
    return host_file(std::move(fd), info.info);
}

DosStatus HostDirectory::remove(std::string_view dos_name, dos::EntryDecision decide) {
    DosResult<const DirectoryEntry*> looked_up = entry_of(dos_name, DosFunction::remove);
    if (!looked_up) {
        return looked_up.error();
    }
    if (*looked_up == nullptr) {
        return DosError::file_not_found;
    }
    const DirectoryEntry entry = **looked_up;
    DosResult<HostEntryNow> now = entry_now(entry, DosFunction::remove);
    if (!now) {
        return now.error();
    }
    if (DosStatus allowed = decide(now->now); !allowed) {
        return allowed;
    }
    // The entry itself goes (for a link, the link, not what it leads to).
    if (const int error_number = remove_host_entry(drive_.trash(), fd_.get(), entry.host_name,
                                                   drive_.root().real_path(), relative_);
        error_number != 0) {
        return dos_error_from_host({error_number, DosFunction::remove, true});
    }
    drive_.cache().note_removed(relative_, fd_.get(), entry.dos_name);
    return {};
}

}  // namespace ondrel::platform
