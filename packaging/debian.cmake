# The Debian packages that `cpack -G DEB` builds from the install rules: fontscan-tools with
# torvisk, glenva and their manual pages, and libfontscan-dev with the static library, its
# headers, its CMake package configuration and its pkg-config file. Both come from the source
# package fontscan, which the changelog names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fontscan)
set(CPACK_DEBIAN_PACKAGE_SOURCE fontscan)
set(CPACK_PACKAGE_VENDOR "the fontscan project")
set(CPACK_PACKAGE_CONTACT "fontscan developers <fontscan@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME fontscan-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
"report what PostScript Type 1 font files say about themselves
torvisk prints the font information (version, notice, full name, family,
weight, italic angle, fixed pitch) of every PFB or PFA font that its
wildcard masks match; glenva prints one sorted summary line per file.
Both read only the first 16384 bytes of each file and write nothing but
their report.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libfontscan-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"Type 1 font header reader library used by torvisk and glenva
The static library fontscan with its C++17 headers: wildcard masks and the
found-file queue, and a reader for the clear-text /FontInfo dictionary of
PFB and PFA fonts. Its CMake package configuration lets a project write
find_package(fontscan) and link fontscan::fontscan; other build systems use
pkg-config --cflags --libs fontscan.")

# dpkg-shlibdeps (package dpkg-dev) derives the programs' exact library dependencies;
# without it they are named by hand.
find_program(FONTSCAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FONTSCAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Each package's /usr/share/doc/<package>/ holds the copyright file in Debian's machine-readable
# form, with the terms from LICENSE, and the Debian changelog compressed. They go into the
# packages only: a component of their own that cpack groups with the package's files and that a
# plain cmake --install leaves out.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)")
  message(FATAL_ERROR "LICENSE lacks its 'Copyright (c) ...' line followed by the terms")
endif()
set(licence_copyright ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" licence_terms)
# A field's continuation lines start with a space; an empty one is written " .".
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms " ${licence_terms}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(debian_doc_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/copyright.in ${debian_doc_dir}/copyright @ONLY)
fontscan_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${debian_doc_dir}/changelog.gz)

set(CPACK_COMPONENTS_ALL)
foreach(component programs development)
  string(TOUPPER ${component} component_upper)
  install(FILES ${debian_doc_dir}/copyright ${debian_doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME}
    COMPONENT ${component}_debian_doc EXCLUDE_FROM_ALL
  )
  list(APPEND CPACK_COMPONENTS_ALL ${component} ${component}_debian_doc)
endforeach()

include(CPack)
# A package is the group of a component and that component's Debian documents.
foreach(component programs development)
  cpack_add_component(${component} GROUP ${component})
  cpack_add_component(${component}_debian_doc GROUP ${component})
endforeach()
