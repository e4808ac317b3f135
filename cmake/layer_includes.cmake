# The include rule of the layers, run by the build on each layer's files (and by a test on
# small files that break it). Each layer may include its own headers and those of the layers
# below it, nothing else; only the host layer (and main.cpp) include host headers.
#
#   cmake -DLAYER=<platform|host|runtime|shell|app> -DSOURCE_DIR=<src> -P layer_includes.cmake
#   cmake -DLAYER=<...> -DFILE=<one file> -P layer_includes.cmake
#
# A file that breaks the rule is named with the include, and the run fails.
cmake_minimum_required(VERSION 3.25)

# The folders of each layer, below src/.
set(folders_platform platform)
set(folders_host platform/host)
set(folders_runtime runtime)
set(folders_shell shell commands)
set(folders_app app)

# The header roots each layer may include; a root is a folder prefix or one header.
set(allowed_platform platform/)
set(allowed_host platform/)
set(allowed_runtime platform/ runtime/)
set(allowed_shell runtime/ shell/ commands/)
set(allowed_app platform/ runtime/ shell/ commands/ app/)
# Within an allowed root, what stays closed: the host half of the machine for every layer but
# the host, and the machine behind the run-time services for the shell and the commands.
set(refused_platform platform/host/)
set(refused_host)
set(refused_runtime platform/host/)
set(refused_shell runtime/machine_parts.hpp)
set(refused_app runtime/machine_parts.hpp)
# Host headers: the C and POSIX headers and the C++ ones that reach the host's files, clock,
# threads and signals.
set(host_layers host)
set(host_header_pattern
    "(\\.h|^filesystem|^fstream|^iostream|^cstdio|^chrono|^thread|^csignal|^cerrno|^ctime)$")

if(NOT DEFINED allowed_${LAYER})
  message(FATAL_ERROR "unknown layer '${LAYER}'")
endif()

if(DEFINED FILE)
  set(files ${FILE})
else()
  set(files)
  foreach(folder ${folders_${LAYER}})
    # The platform's own folder holds the host's as a subfolder: its rules files, the kernel's
    # and the volume format's only.
    if(LAYER STREQUAL "platform")
      file(GLOB found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.hpp
           ${SOURCE_DIR}/${folder}/dos/*.?pp ${SOURCE_DIR}/${folder}/fat/*.?pp)
    else()
      file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.hpp)
    endif()
    list(APPEND files ${found})
  endforeach()
endif()

set(faults)
foreach(path ${files})
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      set(open FALSE)
      foreach(root ${allowed_${LAYER}})
        string(FIND "${header}" "${root}" at)
        if(at EQUAL 0)
          set(open TRUE)
        endif()
      endforeach()
      foreach(root ${refused_${LAYER}})
        string(FIND "${header}" "${root}" at)
        if(at EQUAL 0)
          set(open FALSE)
        endif()
      endforeach()
      # A path that climbs out of its root could reach any layer.
      if(header MATCHES "(^|/)\\.\\.(/|$)")
        set(open FALSE)
      endif()
      if(NOT open)
        list(APPEND faults "${path}: includes \"${header}\", which the ${LAYER} layer may not use")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(NOT LAYER IN_LIST host_layers AND header MATCHES "${host_header_pattern}")
        list(APPEND faults "${path}: includes the host header <${header}>, which only the host layer may use")
      endif()
    else()
      # A computed include cannot be checked.
      list(APPEND faults "${path}: an include the rule cannot read: ${line}")
    endif()
  endforeach()
endforeach()

# Each fault on a line of its own, as written (an error message would be wrapped).
if(faults)
  foreach(fault ${faults})
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "${count} include(s) across the layers")
endif()
