# What Windows users expect of the files: a version resource in the DLL and the programs, and
# an installed DLL without its debug sections, which stay in LIBQUARN.dll.debug beside the build
# (found by debuggers through the DLL's debug link).
function(quarn_version_resource target description file_type)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    if(file_type STREQUAL "VFT_DLL")
      set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    else()
      set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
    endif()
  endif()
  set(QUARN_RC_FILE_NAME ${name}${suffix})
  set(QUARN_RC_INTERNAL_NAME ${name})
  set(QUARN_RC_DESCRIPTION ${description})
  set(QUARN_RC_FILE_TYPE ${file_type})
  set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

quarn_version_resource(quarn "Client library of the Quarn SQL server" VFT_DLL)
quarn_version_resource(quarn_cli "quarn, the command-line client of the Quarn SQL server" VFT_APP)
quarn_version_resource(quarn-testd "quarn-testd, a test server for libquarn" VFT_APP)

if(CMAKE_OBJCOPY)
  add_custom_command(TARGET quarn POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:quarn> $<TARGET_FILE:quarn>.debug
    VERBATIM)
  if(QUARN_INSTALL)
    install(CODE "
      set(dll \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quarn>\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug
        \"--add-gnu-debuglink=$<TARGET_FILE:quarn>.debug\" \${dll} RESULT_VARIABLE rc)
      if(rc)
        message(FATAL_ERROR \"could not strip \${dll}\")
      endif()" COMPONENT runtime)
  endif()
endif()
