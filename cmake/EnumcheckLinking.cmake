# How what we ship is linked. Start-up is mostly the dynamic loader's: every shared library the
# program needs is found, mapped and relocated before main(), and libstdc++ is the largest of
# them to relocate. So the program and its modules carry the parts of the C++ run time they use,
# and unused code is dropped at link time so that the executable stays small.
#
# Only for optimised Linux builds without sanitizers (release, a plain configure, a package): a
# sanitizer's run time wants the shared C++ run time, and debug builds link faster without the
# extra sections.
include_guard(GLOBAL)

set(_enumcheck_lean_default OFF)
if(NOT WIN32 AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-fsanitize")
  set(_enumcheck_lean_default ON)
endif()
option(ENUMCHECK_LEAN_LINK
       "Link the program and its modules with the C++ run time inside, dropping unused sections"
       ${_enumcheck_lean_default})

if(ENUMCHECK_LEAN_LINK)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  # With each function in its own section, gold can lay them out in a given order; GNU ld of
  # this toolchain cannot. Without gold the order is the default one and nothing else changes.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" ENUMCHECK_HAVE_GOLD)
endif()

# enumcheck_static_runtime(<target>): the program, or a module it loads, with its own copy of
# libstdc++ and libgcc. A module's copy is hidden (--exclude-libs), so that the program and each
# module keep to their own and none of them offers it to the others.
#
# A target with a list bench/order/<target>.order gets its functions in that order: the code
# that start-up and a click run, packed together, so that the pages the kernel maps around each
# page fault are mostly code that runs. bench/order/generate.sh makes the list from a profile;
# a name the linker does not find is skipped, so a stale list only loses its effect.
function(enumcheck_static_runtime target)
  if(NOT ENUMCHECK_LEAN_LINK)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
  set(order ${PROJECT_SOURCE_DIR}/bench/order/${target}.order)
  if(ENUMCHECK_HAVE_GOLD AND EXISTS ${order})
    target_link_options(${target} PRIVATE -fuse-ld=gold -Wl,--section-ordering-file=${order})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()
