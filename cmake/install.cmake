# Install rules, the CMake package (QuarnConfig.cmake, usable from the build tree too) and
# quarn.pc. Components: runtime (the shared library), development (headers, the static library,
# the import library, the package files, libquarn(3)), client (quarn) and testd (quarn-testd).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quarn)
set(QUARN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquarn)

# Installed programs find the library beside them unless it sits in a directory the system
# searches anyway (a /usr install, a Debian package).
file(RELATIVE_PATH _quarn_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} _quarn_system_libdir)
if(NOT WIN32 AND _quarn_system_libdir EQUAL -1)
  set(QUARN_PROGRAM_RPATH "$ORIGIN/${_quarn_bin_to_lib}")
else()
  set(QUARN_PROGRAM_RPATH "")
endif()

set_target_properties(quarn_static PROPERTIES EXPORT_NAME quarn_static)

install(TARGETS quarn EXPORT QuarnTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The static library is for Linux programs; Windows programs link the DLL's import library.
if(NOT WIN32)
  install(TARGETS quarn_static EXPORT QuarnStaticTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/quarn.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quarn/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarn COMPONENT development FILES_MATCHING PATTERN "*.h")

foreach(program quarn_cli:client quarn-testd:testd)
  string(REPLACE ":" ";" program ${program})
  list(GET program 0 target)
  list(GET program 1 component)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${QUARN_PROGRAM_RPATH}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  endif()
endforeach()

# Man pages go with what they describe (not on Windows, which has no man).
set(_quarn_man ${PROJECT_SOURCE_DIR}/docs/man)
if(WIN32)
  set(_quarn_man ${PROJECT_SOURCE_DIR}/docs/man/none)
endif()
if(EXISTS ${_quarn_man}/libquarn.3)
  install(FILES ${_quarn_man}/libquarn.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
endif()
if(TARGET quarn_cli AND EXISTS ${_quarn_man}/quarn.1)
  install(FILES ${_quarn_man}/quarn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT client)
endif()
if(TARGET quarn-testd AND EXISTS ${_quarn_man}/quarn-testd.1)
  install(FILES ${_quarn_man}/quarn-testd.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT testd)
endif()
foreach(doc LICENSE CHANGELOG.md docs/reference.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${doc})
    install(FILES ${PROJECT_SOURCE_DIR}/${doc} DESTINATION ${QUARN_DOC_DIR} COMPONENT runtime)
  endif()
endforeach()

# ---------------------------------------------------------------- CMake package
install(EXPORT QuarnTargets NAMESPACE Quarn:: DESTINATION ${QUARN_CMAKE_DIR} COMPONENT development)
export(EXPORT QuarnTargets NAMESPACE Quarn:: FILE ${PROJECT_BINARY_DIR}/QuarnTargets.cmake)
if(NOT WIN32)
  install(EXPORT QuarnStaticTargets NAMESPACE Quarn:: DESTINATION ${QUARN_CMAKE_DIR} COMPONENT development)
  export(EXPORT QuarnStaticTargets NAMESPACE Quarn:: FILE ${PROJECT_BINARY_DIR}/QuarnStaticTargets.cmake)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuarnConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuarnConfig.cmake INSTALL_DESTINATION ${QUARN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuarnConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuarnConfig.cmake ${PROJECT_BINARY_DIR}/QuarnConfigVersion.cmake
  DESTINATION ${QUARN_CMAKE_DIR} COMPONENT development)

# ---------------------------------------------------------------- pkg-config
# The prefix is the one installed into (cmake --install --prefix, a package's /usr), so the
# file is written when it is installed, not when the build is configured.
if(NOT WIN32)
  # Static linking needs what the library's objects call: zlib, OpenSSL, threads, the C++
  # runtime (guards of function-local statics) and the maths library.
  set(QUARN_PC_REQUIRES_PRIVATE "zlib")
  if(QUARN_NEEDS_OPENSSL)
    string(APPEND QUARN_PC_REQUIRES_PRIVATE ", openssl")
  endif()
  set(QUARN_PC_LIBS_PRIVATE "-lstdc++ -lm -lpthread")
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(QUARN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(QUARN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  set(QUARN_INSTALL_PREFIX "@QUARN_INSTALL_PREFIX@")  # filled in at install time
  configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn.pc.in ${PROJECT_BINARY_DIR}/quarn.pc.in @ONLY)
  install(CODE "
    set(_pc_in \"${PROJECT_BINARY_DIR}/quarn.pc.in\")
    set(_pc_out \"${PROJECT_BINARY_DIR}/pkgconfig/quarn.pc\")
    file(READ \${_pc_in} _pc)
    string(REPLACE \"@QUARN_INSTALL_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" _pc \"\${_pc}\")
    file(WRITE \${_pc_out} \"\${_pc}\")" COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/quarn.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endif()
