# Checks that the build keeps the arrows: a file of a room compiles against the headers the room
# may use and fails on the ones it may not.
#
#   cmake -DCOMPILE_COMMANDS=<compile_commands.json> -DWORK_DIR=<dir> -P check_arrows.cmake
#
# Each rule names a source file of a room (its compile command gives the room's include paths),
# a header, and whether including it must work. The allowed cases prove that the probe compiles
# at all, so that a refused case fails for the include and nothing else.
cmake_minimum_required(VERSION 3.25)

set(rules
  # source file of the room                   header                          expected
  "platform/winsys/display/frame.cpp          display/display.h               ok"
  "platform/winsys/display/frame.cpp          look/look.h                     ok"
  "platform/winsys/display/frame.cpp          winapi.h                        refused"
  "platform/winsys/display/frame.cpp          core/window.h                   refused"
  "platform/winsys/display/frame.cpp          gdi/dc.h                        refused"
  "platform/winsys/display/headless/headless_display.cpp display/frame.h      ok"
  "platform/winsys/display/headless/headless_display.cpp winapi.h             refused"
  "platform/winsys/display/headless/headless_display.cpp core/display_access.h refused"
  "platform/winsys/display/x11/x11_keys.cpp   display/virtual_keys.h          ok"
  "platform/winsys/display/x11/x11_keys.cpp   winapi.h                        refused"
  "platform/winsys/display/x11/x11_keys.cpp   core/window.h                   refused"
  "platform/winsys/display/wayland/wayland_window.cpp display/frame.h         ok"
  "platform/winsys/display/wayland/wayland_window.cpp winapi.h                refused"
  "platform/winsys/display/wayland/wayland_window.cpp core/window.h           refused"
  "platform/winsys/display/wayland/wayland_window.cpp display/x11/x11_display.h refused"
  "platform/winsys/bootstrap.cpp              display/wayland/wayland_module.h ok"
  "platform/winsys/bootstrap.cpp              display/wayland/wayland_display.h refused"
  "platform/winsys/gdi/text.cpp               winapi.h                        ok"
  "platform/winsys/gdi/text.cpp               core/window.h                   refused"
  "platform/winsys/gdi/text.cpp               core/testing.h                  refused"
  "platform/winsys/gdi/text.cpp               controls/system_classes.h       refused"
  "platform/winsys/core/paint.cpp             gdi/surface_dc.h                ok"
  "platform/winsys/core/paint.cpp             display/x11/x11_display.h       refused"
  "platform/winsys/core/paint.cpp             display/headless/headless_display.h refused"
  "platform/winsys/core/paint.cpp             display/wayland/wayland_display.h refused"
  "platform/winsys/core/paint.cpp             controls/system_classes.h       refused"
  "platform/winsys/controls/static.cpp        services.h                      ok"
  "platform/winsys/controls/static.cpp        core/window.h                   refused"
  "platform/winsys/controls/static.cpp        core/display_access.h           refused"
  "platform/forms/panel.cpp                   winapi.h                        ok"
  "platform/forms/panel.cpp                   core/testing.h                  refused"
  "platform/forms/panel.cpp                   display/display.h               refused"
  "platform/forms/panel.cpp                   gdi/dc.h                        refused"
  "platform/forms/panel.cpp                   ui/Unit1.h                      refused"
  "ui/Unit1.cpp                               forms/form.h                    ok"
  "ui/Unit1.cpp                               core/window.h                   refused"
)

file(READ ${COMPILE_COMMANDS} database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")
file(MAKE_DIRECTORY ${WORK_DIR})

# The compile command of `source`, as a list, with its output and input left out.
function(command_of source out)
  foreach(i RANGE ${last})
    string(JSON file GET "${database}" ${i} file)
    if(file MATCHES "/${source}$")
      string(JSON line GET "${database}" ${i} command)
      separate_arguments(args UNIX_COMMAND "${line}")
      set(kept)
      set(skip OFF)
      foreach(arg IN LISTS args)
        if(skip)
          set(skip OFF)
        elseif(arg MATCHES "^-(o|MF|MT)$")
          set(skip ON)
        elseif(NOT arg MATCHES "^-(c|MD)$" AND NOT arg STREQUAL file)
          list(APPEND kept "${arg}")
        endif()
      endforeach()
      set(${out} "${kept}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no compile command for ${source}")
endfunction()

set(failures 0)
set(index 0)
foreach(rule IN LISTS rules)
  string(REGEX MATCHALL "[^ ]+" fields "${rule}")
  list(GET fields 0 source)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  command_of(${source} command)
  math(EXPR index "${index} + 1")
  set(probe ${WORK_DIR}/probe_${index}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${command} -fsyntax-only ${probe}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(got ok)
  elseif(output MATCHES "${header}: No such file or directory" OR  # GCC
         output MATCHES "'${header}' file not found")                # clang
    set(got refused)
  else()
    set(got "broken: ${output}")
  endif()
  if(got STREQUAL expected)
    message(STATUS "${expected}: ${source} -> ${header}")
  else()
    message(SEND_ERROR "${source} including ${header}: expected ${expected}, got ${got}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${index} arrow checks failed")
endif()
