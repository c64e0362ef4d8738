# Packages made by CPack from the install rules: on Linux a Debian package set (libquarn5, the
# runtime library; libquarn-dev, headers, static library and package files; quarn-client, the
# command-line client), on Windows a zip of the installed tree.
#   cpack --config <build>/CPackConfig.cmake     (scripts/test-packages.sh builds and checks them)
set(CPACK_PACKAGE_NAME libquarn)
set(CPACK_PACKAGE_VENDOR "The libquarn developers")
set(CPACK_PACKAGE_CONTACT "The libquarn developers <libquarn@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL runtime development client)

if(WIN32)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME libquarn-${PROJECT_VERSION}-win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # The client's dependency on libquarn5 comes from the component; the build tree's library
  # only lets dpkg-shlibdeps find it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
  set(CPACK_STRIP_FILES ON)

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquarn5)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # Each package's first description line is its synopsis. CPack puts the summary in front
  # of every package's description unless it is CPack's own default, so it is set to that.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  set(_about "libquarn connects to the Quarn SQL server over TCP/IP, runs queries and\nprepared statements, reads their results and escapes strings in the server's\ncharacter sets.")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "client library of the Quarn SQL server\n${_about}\nThis package holds the shared library.")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquarn-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_ARCHITECTURE_IS_SAME ON)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "zlib1g-dev, libssl-dev")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of libquarn\n${_about}\nThis package holds the header, the static library, the CMake package, quarn.pc\nand libquarn(3).")

  set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quarn-client)
  set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_CLIENT_DESCRIPTION "command-line client of the Quarn SQL server\nquarn runs SQL statements against a Quarn server, from its command line or\ninteractively, and prints their results as tables or tab-separated text.")

  # Every Debian package carries its own copyright file and changelog; the script adds them to
  # each package's tree (and compresses its man pages) before the package is made.
  file(READ ${PROJECT_SOURCE_DIR}/tools/data/LICENSE-Unicode.txt _unicode)
  string(REGEX REPLACE "\n\n" "\n.\n" _unicode "${_unicode}")
  string(REGEX REPLACE "\n" "\n " QUARN_UNICODE_LICENSE " ${_unicode}")
  string(REGEX REPLACE "\n $" "" QUARN_UNICODE_LICENSE "${QUARN_UNICODE_LICENSE}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  string(TIMESTAMP QUARN_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  set(QUARN_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/package_docs.cmake.in
    ${PROJECT_BINARY_DIR}/debian/package_docs.cmake @ONLY)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/debian/package_docs.cmake)
endif()

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "libquarn shared library")
cpack_add_component(development DISPLAY_NAME "libquarn development files" DEPENDS runtime)
cpack_add_component(client DISPLAY_NAME "quarn command-line client" DEPENDS runtime)
cpack_add_component(testd DISPLAY_NAME "quarn-testd test server")
