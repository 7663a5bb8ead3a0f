# The layers, held at build time.
#
#   cmake -DSOURCE_DIR=... -DKITS="kernel;support;..." -DVIEWER="app;window;..."
#         -DLUMO_KIT_CORE=... -DLUMO_KIT_NOT_CORE=... -DSTAMP=... -P CheckLayers.cmake
#
# KITS lists the kits from the bottom layer up; LUMO_KIT_CORE and
# LUMO_KIT_NOT_CORE say which of their files make the kits' core
# (cmake/KitCore.cmake). It fails when
# - a kit includes a header of a kit above it (a circle, or the wrong way),
# - a file of the core (a translator's included) includes a header of the
#   kits outside it, which would tie the decoder to the display and drawing
#   libraries again,
# - a kit includes a header of the viewer,
# - any source reaches into another folder with a relative path ("../").
# The viewer's own rule (kits' public headers only, no SDL, cairo or codec
# header) is held by the compiler: see lumo_forbid_headers in
# CMakeLists.txt.

include(${CMAKE_CURRENT_LIST_DIR}/KitCore.cmake)

set(failures "")

# Which folder owns each header name.
set(rank 0)
foreach(kit ${KITS})
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/kits/${kit} ${SOURCE_DIR}/kits/${kit}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    set(owner_${name} ${kit})
    set(rank_${name} ${rank})
    lumo_kit_file_in_core(${kit}/${header} core_${name})
  endforeach()
  set(rank_of_${kit} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
foreach(dir ${VIEWER})
  file(GLOB headers ${SOURCE_DIR}/${dir}/*.h)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    set(viewer_${name} ${dir})
  endforeach()
endforeach()

function(includes_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

foreach(kit ${KITS})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/kits/${kit}/*.h ${SOURCE_DIR}/kits/${kit}/*.cpp)
  foreach(file ${sources})
    includes_of(${file} lines)
    file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
    file(RELATIVE_PATH in_kits ${SOURCE_DIR}/kits ${file})
    lumo_kit_file_in_core(${in_kits} file_in_core)
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
      get_filename_component(name "${included}" NAME)
      if(included MATCHES "^\\.\\./|/\\.\\./")
        list(APPEND failures "${where}: includes \"${included}\" by a relative path out of its folder")
      endif()
      if(DEFINED viewer_${name} AND NOT DEFINED owner_${name})
        list(APPEND failures "${where}: the ${kit} kit includes ${name}, a header of the viewer")
      endif()
      if(DEFINED owner_${name} AND NOT owner_${name} STREQUAL kit
          AND rank_${name} GREATER rank_of_${kit})
        list(APPEND failures
          "${where}: the ${kit} kit includes ${name} of the ${owner_${name}} kit, which is above it")
      endif()
      if(file_in_core AND DEFINED owner_${name} AND NOT core_${name})
        list(APPEND failures
          "${where}: the kits' core includes ${name}, which is outside it")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(dir ${VIEWER} tools tests bench fuzz)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(file ${sources})
    includes_of(${file} lines)
    file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
    foreach(line ${lines})
      if(line MATCHES "[<\"](\\.\\./|[^>\"]*/\\.\\./)")
        list(APPEND failures "${where}: reaches into another folder by a relative path: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layers are broken:\n  ${text}")
endif()
file(WRITE ${STAMP} "")
