# Reads every #include of the programs' code (and of the benchmarks and fuzz targets) and
# fails on any folder-to-folder edge that the table below does not allow.
#   cmake -DSOURCE_DIR=<source root> -P check_includes.cmake
#
# The table is the picture of the layers: each folder, then the folders (or single headers)
# it may include. A folder may always include its own headers. The table must have no cycle.
cmake_minimum_required(VERSION 3.25)

set(LAYERS
  "keying:"
  "platform: keying/channel_plane.h"
  "platform/controls: platform"
  "platform/dbus: platform"
  "platform/settings: platform"
  "platform/report: platform"
  "imageio: platform"
  "hostlink: keying/channel_plane.h platform platform/report"
  "look: platform platform/controls platform/settings"
  "panel: keying hostlink look platform platform/controls platform/report"
  "filter: keying hostlink panel platform platform/dbus platform/report"
  "host: imageio platform platform/dbus"
  "batch: imageio keying platform"
  "gimp: keying"
  "gstreamer: keying"
  "python: imageio keying platform"
  "krita:"
  "bench: batch gimp host imageio keying platform platform/dbus"
  "fuzz: batch imageio look platform"
  "packaging:"
)
# Top-level folders that are not read: the tests may use anything.
set(UNCHECKED_TOP_FOLDERS tests)
# Headers made by the build, included without a folder.
set(GENERATED_HEADERS interface_xml_text.h)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source root> -P check_includes.cmake")
endif()

set(folders "")
set(top_folders "")
foreach(row IN LISTS LAYERS)
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${row}")
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  separate_arguments(uses UNIX_COMMAND "${uses}")
  list(APPEND folders "${folder}")
  string(REGEX REPLACE "/.*" "" top "${folder}")
  list(APPEND top_folders "${top}")
  set("uses_${folder}" "${uses}")
endforeach()
list(REMOVE_DUPLICATES top_folders)

set(problems "")

# Every folder that the build reads must be in the table, so that none escapes the check.
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND EXISTS "${SOURCE_DIR}/${entry}/CMakeLists.txt")
    if(NOT entry IN_LIST top_folders AND NOT entry IN_LIST UNCHECKED_TOP_FOLDERS)
      list(APPEND problems "${entry}/: a folder of the build that the layer table does not name")
    endif()
  endif()
endforeach()

# The folder an edge leads to: the included header's folder, or the header itself when the
# table names it.
function(edge_allowed from header result)
  get_filename_component(to "${header}" DIRECTORY)
  if(to STREQUAL from OR to IN_LIST "uses_${from}" OR header IN_LIST "uses_${from}")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(all_top_folders ${top_folders} ${UNCHECKED_TOP_FOLDERS})
set(checked 0)
foreach(top IN LISTS top_folders)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.cpp" "${SOURCE_DIR}/${top}/*.h.in")
  foreach(source IN LISTS sources)
    get_filename_component(from "${source}" DIRECTORY)
    if(NOT from IN_LIST folders)
      list(APPEND problems "${source}: its folder ${from}/ is not in the layer table")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "include[ \t]*[\"<]([^\">]+)[\">]" _ "${line}")
      set(header "${CMAKE_MATCH_1}")
      string(REGEX MATCH "^[^/]+" first "${header}")
      if(NOT header MATCHES "/")
        # Only the build's own headers go without a folder; a project header names its folder.
        if(line MATCHES "\"" AND NOT header IN_LIST GENERATED_HEADERS AND NOT header MATCHES "\\.moc$")
          list(APPEND problems "${source}: #include \"${header}\" names no folder")
        endif()
      elseif(first IN_LIST all_top_folders)
        edge_allowed("${from}" "${header}" ok)
        if(NOT ok)
          get_filename_component(to "${header}" DIRECTORY)
          list(APPEND problems "${source}: includes ${header}, an edge ${from} -> ${to} the layer table does not allow")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# The table itself: peel off folders that use nothing left; whatever remains is a cycle.
set(left ${folders})
set(progress TRUE)
while(progress)
  set(progress FALSE)
  foreach(folder IN LISTS left)
    set(waits FALSE)
    foreach(use IN LISTS "uses_${folder}")
      if(use MATCHES "\\.h$")
        get_filename_component(use "${use}" DIRECTORY)
      endif()
      if(NOT use STREQUAL folder AND use IN_LIST left)
        set(waits TRUE)
      endif()
    endforeach()
    if(NOT waits)
      list(REMOVE_ITEM left "${folder}")
      set(progress TRUE)
    endif()
  endforeach()
endwhile()
if(left)
  list(JOIN left ", " cycle)
  list(APPEND problems "the layer table has a cycle among: ${cycle}")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layer check failed:\n  ${text}")
endif()
message(STATUS "Layer check: ${checked} files, every include on an allowed edge")
