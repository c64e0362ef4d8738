# The project's warnings, on every target of its own. QUARN_WERROR makes them errors: the presets
# and CI turn it on; a plain build leaves it off, so a newer compiler's new warning does not stop
# a user's build.
function(quarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes>)
  if(QUARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
    # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own operator+ of a literal and
    # a std::string (a false report of that compiler, gone in GCC 13), in the tests, the test
    # server and the benchmarks. The library uses no std::string and keeps the check.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
       AND NOT target STREQUAL "quarn_objects")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
    endif()
  endif()
endfunction()
