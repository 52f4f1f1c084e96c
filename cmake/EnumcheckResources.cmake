# Compiles a resource script into a target.
#
#   include(EnumcheckResources)   # tools/CMakeLists.txt already does this
#   enumcheck_add_resources(<target> <rc file> [FORMS <text form>...])
#
# e.g. in app/CMakeLists.txt:
#   enumcheck_add_resources(enumcheck enumcheck.rc FORMS ${PROJECT_SOURCE_DIR}/ui/Unit1.form)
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

  set(forms)
  foreach(form ${ARG_FORMS})
    get_filename_component(form_path ${form} ABSOLUTE)
    get_filename_component(form_stem ${form_path} NAME_WE)
    set(binary ${generated}/${form_stem}.bin)
    add_custom_command(
      OUTPUT ${binary}
      COMMAND $<TARGET_FILE:formconv> --to-binary ${form_path} ${binary}
      DEPENDS formconv ${form_path}
      COMMENT "Converting form ${form_stem}"
      VERBATIM)
    list(APPEND forms ${binary})
  endforeach()

  if(WIN32)
    # The Windows build compiles the same script with windres: its branch goes here, using
    # ${rc_path}, the include folders ${rc_dir} and ${generated}, and ${forms} as dependencies.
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
    target_link_libraries(${target} PRIVATE winsys)
  endif()
endfunction()
