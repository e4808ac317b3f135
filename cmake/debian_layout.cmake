# Run by CPack on the staged files of the Debian package, before they are packed: the man page
# and README compressed with gzip -9n (no name, no time: the same bytes at every build) as
# Debian keeps them, and the licence as the package's copyright file.
cmake_minimum_required(VERSION 3.25)

set(root ${CPACK_TEMPORARY_DIRECTORY}/usr/share)
set(doc ${root}/doc/ondrel)
foreach(file ${root}/man/man1/ondrel.1 ${doc}/README.md)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the package has no ${file}")
  endif()
  execute_process(COMMAND gzip -9n ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endforeach()
file(RENAME ${doc}/LICENSE ${doc}/copyright)
