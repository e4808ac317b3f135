// errno -> DOS code: the meaning of each host failure and each call's allowed codes.
#include "platform/host/host_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace ondrel::platform {
namespace {

// Checks a table of host errno values against the DOS code that dos_error_from_host gives for
// each. A row pairs an errno with the call that met it, because one errno can end in different
// codes: EIO gives read_fault for a read, write_fault for a write and general_failure for an open.
// The test walks the table, passes the errno, the call and the parent flag of a row to the
// function and compares the answer with the row's expected code. No state is carried from row to
// row, so their order does not matter.
struct ErrorCase {
    // The positive errno constant as <cerrno> defines it, not a negated return value.
    int error_number;
    // The DOS call the failure happened in. It decides the code as much as the errno does: EACCES
    // expects access_denied for open, path_not_found for change_directory and no_more_files for
    // find_first.
    DosFunction function;
    // Splits ENOENT in two: open expects file_not_found while this is true and path_not_found when
    // it is false. Rows that leave it out get true. A row that sets it must name it between
    // function and expected, since designated initializers follow the order of declaration.
    bool parent_exists = true;
    // Has no default here, so a row that left it out would still compile and expect a
    // value-initialized DosError. Name it in every row, even where none is expected.
    DosError expected;
};

// Nothing is done to a real file: the function gets plain values, so failures that are hard to
// provoke, such as EIO or EROFS, are checked on any machine.
TEST(HostErrors, EachFailureBecomesTheCodeOfItsCall) {
    // Rows that repeat an errno under another call pin the choice made per call. EEXIST expects
    // file_exists for create_new but access_denied for rename, so a mapping that looked at the
    // errno alone could not pass.
    const ErrorCase cases[] = {
        // Missing last element against missing directory.
        {.error_number = ENOENT,
         .function = DosFunction::open,
         .expected = DosError::file_not_found},
        {.error_number = ENOENT,
         .function = DosFunction::open,
         .parent_exists = false,
         .expected = DosError::path_not_found},
        {.error_number = ENOENT,
         .function = DosFunction::remove,
         .expected = DosError::file_not_found},
        {.error_number = ENOENT,
         .function = DosFunction::change_directory,
         .expected = DosError::path_not_found},
        {.error_number = ENOENT,
         .function = DosFunction::find_first,
         .expected = DosError::no_more_files},
        {.error_number = ENOENT,
         .function = DosFunction::find_first,
         .parent_exists = false,
         .expected = DosError::path_not_found},
        {.error_number = ENOTDIR,
         .function = DosFunction::open,
         .expected = DosError::path_not_found},
        {.error_number = ELOOP,
         .function = DosFunction::rename,
         .expected = DosError::path_not_found},
        {.error_number = ENAMETOOLONG,
         .function = DosFunction::create,
         .expected = DosError::path_not_found},
        {.error_number = EACCES,
         .function = DosFunction::open,
         .expected = DosError::access_denied},
        {.error_number = EPERM,
         .function = DosFunction::remove,
         .expected = DosError::access_denied},
        // Not on chdir's list: its fallback.
        {.error_number = EACCES,
         .function = DosFunction::change_directory,
         .expected = DosError::path_not_found},
        {.error_number = EACCES,
         .function = DosFunction::find_first,
         .expected = DosError::no_more_files},
        {.error_number = EISDIR,
         .function = DosFunction::open,
         .expected = DosError::access_denied},
        {.error_number = EEXIST,
         .function = DosFunction::create_new,
         .expected = DosError::file_exists},
        {.error_number = EEXIST,
         .function = DosFunction::rename,
         .expected = DosError::access_denied},
        {.error_number = EMFILE,
         .function = DosFunction::open,
         .expected = DosError::too_many_open_files},
        {.error_number = ENFILE,
         .function = DosFunction::create,
         .expected = DosError::too_many_open_files},
        // A full disk: a short write for write, access denied where an entry is made.
        {.error_number = ENOSPC, .function = DosFunction::write, .expected = DosError::none},
        {.error_number = EDQUOT, .function = DosFunction::write, .expected = DosError::none},
        {.error_number = EFBIG, .function = DosFunction::write, .expected = DosError::none},
        {.error_number = ENOSPC,
         .function = DosFunction::create,
         .expected = DosError::access_denied},
        // Critical-error codes and the sharing violation pass every list.
        {.error_number = EROFS,
         .function = DosFunction::create,
         .expected = DosError::write_protected},
        {.error_number = EIO, .function = DosFunction::read, .expected = DosError::read_fault},
        {.error_number = EIO, .function = DosFunction::write, .expected = DosError::write_fault},
        {.error_number = EIO, .function = DosFunction::open, .expected = DosError::general_failure},
        {.error_number = ETXTBSY,
         .function = DosFunction::open,
         .expected = DosError::sharing_violation},
        {.error_number = EBADF,
         .function = DosFunction::read,
         .expected = DosError::invalid_handle},
        {.error_number = EBADF,
         .function = DosFunction::close,
         .expected = DosError::invalid_handle},
        {.error_number = EINVAL,
         .function = DosFunction::seek,
         .expected = DosError::invalid_function},
        {.error_number = ESPIPE, .function = DosFunction::seek, .expected = DosError::none},
        {.error_number = ENOMEM,
         .function = DosFunction::exec,
         .expected = DosError::insufficient_memory},
        {.error_number = ENOEXEC,
         .function = DosFunction::exec,
         .expected = DosError::invalid_format},
        {.error_number = E2BIG,
         .function = DosFunction::exec,
         .expected = DosError::invalid_environment},
        {.error_number = ENXIO,
         .function = DosFunction::free_space,
         .expected = DosError::invalid_drive},
        {.error_number = ENXIO,
         .function = DosFunction::open,
         .expected = DosError::path_not_found},
        {.error_number = ENOTEMPTY,
         .function = DosFunction::remove_directory,
         .expected = DosError::access_denied},
        // Something DOS has no word for: the call's fallback.
        {.error_number = EAGAIN,
         .function = DosFunction::seek,
         .expected = DosError::invalid_function},
        {.error_number = EAGAIN,
         .function = DosFunction::read,
         .expected = DosError::access_denied},
    };
    for (const ErrorCase& test : cases) {
        // The rows have no labels, so this names the failing one. The call is printed as its
        // number, to be looked up in DosFunction.
        SCOPED_TRACE(testing::Message() << "errno " << test.error_number << " function "
                                        << static_cast<int>(test.function));
        // The braces fill the argument by position: errno, call, parent flag. EXPECT lets the loop
        // go on after a mismatch, so one run reports every row that differs.
        EXPECT_EQ(dos_error_from_host({test.error_number, test.function, test.parent_exists}),
                  test.expected);
    }
}

}  // namespace
}  // namespace ondrel::platform
