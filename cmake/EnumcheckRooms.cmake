# Rooms: one target per folder, which sees only what it may use.
#
#   enumcheck_room(<target> BASE <dir> DIR <folder>
#                  [SOURCES <file>...]         # relative to BASE/DIR; none: a header-only room
#                  [HEADERS <header>...]       # what the room offers, relative to BASE
#                  [USES <target>...]          # rooms and libraries its headers need (PUBLIC)
#                  [PRIVATE_USES <target>...]) # what only its sources need
#
# Every room includes by paths relative to its BASE: "core/window.h", "display/display.h",
# "winapi.h". A room's own sources see its whole folder; every other target sees only the
# HEADERS of the rooms it links. That is enforced by the include paths themselves: each target
# gets include roots in the build tree that hold links to exactly those files, and no include
# path names a source folder. A header that a room does not offer, or that belongs to a room
# the target does not link, is "No such file" at compile time.
include_guard(GLOBAL)

# Makes <root> hold links to BASE/<path> for each path, and nothing else.
function(_enumcheck_link_root root base)
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${base}/${path})
      message(FATAL_ERROR "enumcheck_room: ${base}/${path} does not exist")
    endif()
    file(CREATE_LINK ${base}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
endfunction()

function(enumcheck_room target)
  cmake_parse_arguments(ARG "" "BASE;DIR" "SOURCES;HEADERS;USES;PRIVATE_USES" ${ARGN})
  if(NOT ARG_BASE OR NOT ARG_DIR)
    message(FATAL_ERROR "enumcheck_room(${target}): BASE and DIR are required")
  endif()
  set(roots ${CMAKE_BINARY_DIR}/include_roots/${target})

  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${ARG_BASE}/${ARG_DIR}/)
    add_library(${target} STATIC ${ARG_SOURCES})
    enumcheck_warnings(${target})
    # A room at the top of its BASE finds its neighbours beside it, as quoted includes do.
    if(NOT ARG_DIR STREQUAL ".")
      _enumcheck_link_root(${roots}/own ${ARG_BASE} ${ARG_DIR})
      target_include_directories(${target} PRIVATE ${roots}/own)
    endif()
    target_link_libraries(${target} PUBLIC ${ARG_USES} PRIVATE ${ARG_PRIVATE_USES})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_USES})
    set(scope INTERFACE)
  endif()

  if(ARG_HEADERS)
    _enumcheck_link_root(${roots}/offered ${ARG_BASE} ${ARG_HEADERS})
    target_include_directories(${target} ${scope} ${roots}/offered)
  endif()
endfunction()
