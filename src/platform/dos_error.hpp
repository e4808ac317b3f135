// DOS error codes as values. Every service of the machine answers with a DosResult: a value or
// the INT 21h error code that DOS would have put in AX (or that 59h would report). There is no
// global "last error" and no errno above this folder.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace ondrel::platform {

enum class DosError : std::uint8_t {
    none = 0,
    invalid_function = 1,
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    memory_blocks_destroyed = 7,
    insufficient_memory = 8,
    invalid_memory_block = 9,
    invalid_environment = 10,
    invalid_format = 11,
    invalid_access_code = 12,
    invalid_data = 13,
    reserved_14 = 14,
    invalid_drive = 15,
    remove_current_directory = 16,
    not_same_device = 17,
    no_more_files = 18,
    write_protected = 19,
    unknown_unit = 20,
    drive_not_ready = 21,
    unknown_command = 22,
    crc_error = 23,
    bad_request_length = 24,
    seek_error = 25,
    unknown_media = 26,
    sector_not_found = 27,
    out_of_paper = 28,
    write_fault = 29,
    read_fault = 30,
    general_failure = 31,
    sharing_violation = 32,
    lock_violation = 33,
    invalid_disk_change = 34,
    fcb_unavailable = 35,
    sharing_buffer_overflow = 36,
    insufficient_disk_space = 39,
    file_exists = 80,
    cannot_make_entry = 82,
    fail_on_int24 = 83,
    invalid_parameter = 87,
};

// A service's answer: the value, or the DOS error code.
template <typename T>
class DosResult {
  public:
    DosResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    DosResult(DosError error) : value_(error) {}      // NOLINT: implicit by design

    bool ok() const { return std::holds_alternative<T>(value_); }
    explicit operator bool() const { return ok(); }
    DosError error() const { return ok() ? DosError::none : std::get<DosError>(value_); }
    T& value() { return std::get<T>(value_); }
    const T& value() const { return std::get<T>(value_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

  private:
    std::variant<T, DosError> value_;
};

// The answer of a service that returns nothing but success.
template <>
class DosResult<void> {
  public:
    DosResult() = default;
    DosResult(DosError error) : error_(error) {}  // NOLINT: implicit by design

    bool ok() const { return error_ == DosError::none; }
    explicit operator bool() const { return ok(); }
    DosError error() const { return error_; }

  private:
    DosError error_ = DosError::none;
};

using DosStatus = DosResult<void>;

}  // namespace ondrel::platform
