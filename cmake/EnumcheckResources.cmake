# Compiles a resource script into a target.
#
#   enumcheck_add_resources(<target> <rc file> [FORMS <text form>...])
#   enumcheck_add_program_resources(<target>)   # the program's own: icon, form, manifest
#
# Each text form is converted by formconv into <form name>.bin in a generated folder of the
# target; the script refers to it by that name (TFORM1 RCDATA "Unit1.bin"). Files named in the
# script are found next to the script, then in the generated folder. Editing the script, a form,
# or any file that the script names rebuilds the target.
#
# Linux: rescomp turns the script into a C++ source with the resource table, added to the
# target; the window system serves it through FindResourceW and LoadResource.
include_guard(GLOBAL)

function(enumcheck_add_resources target rc)
  cmake_parse_arguments(ARG "" "" "FORMS" ${ARGN})
  get_filename_component(rc_path ${rc} ABSOLUTE)
  get_filename_component(rc_dir ${rc_path} DIRECTORY)
  get_filename_component(rc_stem ${rc_path} NAME_WE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${generated})

  # formconv runs on the build machine: in a cross build it is the host copy (see below).
  if(WIN32)
    _enumcheck_host_tools(formconv_command formconv_depends)
  else()
    set(formconv_command $<TARGET_FILE:formconv>)
    set(formconv_depends formconv)
  endif()

  set(forms)
  foreach(form ${ARG_FORMS})
    get_filename_component(form_path ${form} ABSOLUTE)
    get_filename_component(form_stem ${form_path} NAME_WE)
    set(binary ${generated}/${form_stem}.bin)
    add_custom_command(
      OUTPUT ${binary}
      COMMAND ${formconv_command} --to-binary ${form_path} ${binary}
      DEPENDS ${formconv_depends} ${form_path}
      COMMENT "Converting form ${form_stem}"
      VERBATIM)
    list(APPEND forms ${binary})
  endforeach()

  if(WIN32)
    _enumcheck_windres_resources(${target} ${rc_path} ${rc_dir} ${generated} "${forms}")
  else()
    set(table ${generated}/${rc_stem}_resources.cpp)
    add_custom_command(
      OUTPUT ${table}
      COMMAND $<TARGET_FILE:rescomp> -I ${rc_dir} -I ${generated} --depfile ${table}.d
              ${rc_path} ${table}
      DEPENDS rescomp ${rc_path} ${forms}
      DEPFILE ${table}.d
      COMMENT "Compiling resource script ${rc_stem}.rc"
      VERBATIM)
    target_sources(${target} PRIVATE ${table})
    target_link_libraries(${target} PRIVATE winapi winsys_core)
  endif()
endfunction()

# The resources that the program carries, for the executable and for whatever runs the program
# in-process (end-to-end tests, benchmarks).
function(enumcheck_add_program_resources target)
  enumcheck_add_resources(${target} ${PROJECT_SOURCE_DIR}/app/enumcheck.rc
                          FORMS ${PROJECT_SOURCE_DIR}/ui/Unit1.form)
endfunction()

# ---------------------------------------------------------------------------------------------
# Windows (cross build): windres compiles the script into a COFF object of the target; the
# forms come from a host build of tools/, since the cross-built formconv cannot run here.
if(WIN32)
  # Configures and builds tools/ for the build machine in <build>/host-tools, once per build
  # tree, and names the host formconv and what a command using it depends on.
  function(_enumcheck_host_tools out_command out_depends)
    set(host_dir ${CMAKE_BINARY_DIR}/host-tools)
    set(host_formconv ${host_dir}/formconv/formconv)
    if(NOT TARGET enumcheck_host_tools)
      find_program(ENUMCHECK_HOST_CXX NAMES c++ g++ clang++
                   DOC "C++ compiler for the build machine's tools (formconv)")
      if(NOT ENUMCHECK_HOST_CXX)
        message(FATAL_ERROR "No C++ compiler for the build machine found (c++, g++ or "
                            "clang++); set ENUMCHECK_HOST_CXX to one")
      endif()
      include(ExternalProject)
      ExternalProject_Add(enumcheck_host_tools
        SOURCE_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools
        BINARY_DIR ${host_dir}
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${ENUMCHECK_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
                   -DENUMCHECK_WERROR=${ENUMCHECK_WERROR}
        # Rebuilt with every build (a no-op when nothing changed), so edits to the tools count.
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${host_formconv}
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD OFF)
    endif()
    set(${out_command} ${host_formconv} PARENT_SCOPE)
    set(${out_depends} enumcheck_host_tools ${host_formconv} PARENT_SCOPE)
  endfunction()

  # The script itself is compiled by CMake's RC language (windres), which the calling directory
  # enables. Every file that the script names is a dependency of the object, so that editing
  # the icon, the manifest or a form rebuilds it.
  function(_enumcheck_windres_resources target rc_path rc_dir generated forms)
    if(NOT CMAKE_RC_COMPILER_LOADED)
      message(FATAL_ERROR "enumcheck_add_resources(${target}): call enable_language(RC) in "
                          "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt first")
    endif()
    set(inputs)
    file(STRINGS ${rc_path} lines REGEX "\"[^\"]+\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*(//|#)")
        continue()
      endif()
      if(line MATCHES "\"([^\"]+)\"[ \t]*$")
        set(name ${CMAKE_MATCH_1})
        if(EXISTS ${rc_dir}/${name})
          list(APPEND inputs ${rc_dir}/${name})
        else()
          list(APPEND inputs ${generated}/${name})
        endif()
      endif()
    endforeach()
    # A new file named in the script is picked up by configuring again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rc_path})
    set_source_files_properties(${rc_path} PROPERTIES
      OBJECT_DEPENDS "${inputs};${forms}"
      INCLUDE_DIRECTORIES "${rc_dir};${generated}")
    # The forms are listed as sources too, so that the commands that make them belong to the
    # target.
    target_sources(${target} PRIVATE ${rc_path} ${forms})
  endfunction()
endif()
