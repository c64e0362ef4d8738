# docs: the HTML API reference, made by Doxygen from the public header (not part of the default
# build): cmake --build <build> --target docs, then open <build>/docs/html/index.html.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
set(QUARN_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${QUARN_DOCS_OUTPUT}/Doxyfile @ONLY)
file(GLOB _quarn_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/quarn/*.h)
add_custom_command(OUTPUT ${QUARN_DOCS_OUTPUT}/html/index.html
  COMMAND ${DOXYGEN_EXECUTABLE} ${QUARN_DOCS_OUTPUT}/Doxyfile
  DEPENDS ${QUARN_DOCS_OUTPUT}/Doxyfile ${PROJECT_SOURCE_DIR}/include/quarn.h ${_quarn_public_headers}
          ${PROJECT_SOURCE_DIR}/docs/reference.md
  WORKING_DIRECTORY ${QUARN_DOCS_OUTPUT}
  COMMENT "Doxygen: API reference in ${QUARN_DOCS_OUTPUT}/html")
add_custom_target(docs DEPENDS ${QUARN_DOCS_OUTPUT}/html/index.html)
