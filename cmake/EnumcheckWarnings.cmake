# enumcheck_warnings(<target>): our warnings, as errors, for one of our own targets. Shared by the
# project and by the tools when they are configured on their own (the cross build's host tools).
# Off unless asked for (the presets do): a packager's newer compiler may warn where ours did not.
option(ENUMCHECK_WERROR "Treat warnings as errors" OFF)

function(enumcheck_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ENUMCHECK_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wno-missing-field-initializers
                           $<$<BOOL:${ENUMCHECK_WERROR}>:-Werror>)
    # GCC 12's optimiser reports std::string and std::vector copies it has inlined as
    # overlapping or overflowing (GCC bug 105329 and kin); those reports are noise.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overflow)
    endif()
  endif()
endfunction()
