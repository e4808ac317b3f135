# The include rule of the layers, run by the build on each layer's files (and by a test on
# small files that break it). Each layer may include its own headers and those of the layers
# below it, nothing else; only the host layer (and main.cpp) include host headers. Within the
# host layer each wing may include the shared pieces, its own headers and the wings named for
# it, so no two wings reach each other.
#
#   cmake -DLAYER=<platform|host|runtime|commands|shell|app> -DSOURCE_DIR=<src> -P layer_includes.cmake
#   cmake -DLAYER=<...> -DFILE=<one file> -P layer_includes.cmake
#
# A file that breaks the rule is named with the include, and the run fails.
cmake_minimum_required(VERSION 3.25)

# The folders of each layer, below src/.
set(folders_platform platform)
set(folders_host platform/host)
set(folders_runtime runtime)
set(folders_commands commands)
set(folders_shell shell)
set(folders_app app)

# The header roots each layer may include; a root is a folder prefix or one header. A command
# sees the shell only as the command interface, never the dispatcher or the table.
set(allowed_platform platform/)
set(allowed_host platform/)
set(allowed_runtime platform/ runtime/)
set(allowed_commands runtime/ shell/shell.hpp commands/)
set(allowed_shell runtime/ shell/ commands/)
set(allowed_app platform/ runtime/ shell/ commands/ app/)
# Within an allowed root, what stays closed: the host half of the machine for every layer but
# the host, and the machine behind the run-time services (the machine parts, the grid and the
# keyboard under the console, the channel kinds' operations below their table) for the
# commands, the shell and the composition root.
set(refused_platform platform/host/)
set(refused_host)
set(refused_runtime platform/host/)
set(refused_commands runtime/machine_parts.hpp runtime/channel_kind_operations.hpp)
set(refused_shell runtime/machine_parts.hpp runtime/channel_kind_operations.hpp)
set(refused_app runtime/machine_parts.hpp runtime/channel_kind_operations.hpp)
# Host headers: the C and POSIX headers and the C++ ones that reach the host's files, clock,
# threads and signals.
set(host_layers host)
set(host_header_pattern
    "(\\.h|^filesystem|^fstream|^iostream|^cstdio|^chrono|^thread|^mutex|^shared_mutex|^future|^condition_variable|^semaphore|^latch|^barrier|^stop_token|^csignal|^cerrno|^ctime)$")

# The wings of the host layer (folders below platform/host/) and the wings each may include
# besides its own and the shared pieces at platform/host/ itself, which include no wing. The
# arrows run one way: a launch is below the terminal and the ports that start commands.
set(host_wings files processes ports terminal)
set(wing_reaches_files)
set(wing_reaches_processes)
set(wing_reaches_ports processes)
set(wing_reaches_terminal processes)

if(NOT DEFINED allowed_${LAYER})
  message(FATAL_ERROR "unknown layer '${LAYER}'")
endif()

# The wing a file or header of the host layer belongs to: the folder below the last
# "platform/host/" of its path, "shared" for a file right in it, empty for any other path.
function(host_wing_of path out)
  set(wing "")
  if("/${path}" MATCHES ".*/platform/host/([^/]+)/")
    set(wing ${CMAKE_MATCH_1})
  elseif("/${path}" MATCHES "/platform/host/[^/]+$")
    set(wing shared)
  endif()
  set(${out} "${wing}" PARENT_SCOPE)
endfunction()

# The fault of a host file including a header of another wing, empty when there is none. A
# file outside platform/host/ (a one-line test file) is held to the layer rule alone.
function(host_wing_check path header out)
  host_wing_of("${path}" own)
  host_wing_of("${header}" reached)
  set(fault "")
  if(own STREQUAL "" OR reached STREQUAL "" OR reached STREQUAL "shared" OR reached STREQUAL own)
  elseif(NOT own STREQUAL "shared" AND NOT own IN_LIST host_wings)
    string(JOIN ", " wings ${host_wings})
    set(fault "${path}: is in none of the host layer's wings (${wings})")
  elseif(own STREQUAL "shared")
    set(fault "${path}: includes \"${header}\", which the shared pieces of the host layer may not use")
  elseif(NOT reached IN_LIST wing_reaches_${own})
    set(fault "${path}: includes \"${header}\", which the ${own} wing of the host layer may not use")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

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
      elseif(LAYER STREQUAL "host")
        host_wing_check("${path}" "${header}" fault)
        if(fault)
          list(APPEND faults "${fault}")
        endif()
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
