# The end-to-end files start programs through one runner (tests/support/program_run.hpp): a
# file of their own that starts a process another way (std::system, popen, fork, exec,
# posix_spawn) is named, and the check fails.
#
#   cmake -DFOLDER=<tests/e2e> -P one_runner.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB files ${FOLDER}/*.cpp ${FOLDER}/*.hpp)
set(faults)
foreach(path ${files})
  file(STRINGS ${path} lines REGEX "std::system|popen|fork[ \t]*\\(|posix_spawn|exec[lv]p?e?[ \t]*\\(")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND faults "${path}: starts a process without the runner: ${line}")
  endforeach()
endforeach()
if(faults)
  foreach(fault ${faults})
    message(NOTICE "${fault}")
  endforeach()
  message(FATAL_ERROR "start programs through tests/support/program_run.hpp")
endif()
