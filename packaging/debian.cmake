# The Debian packages that `cpack -G DEB` builds from the install rules: fontscan-tools with
# torvisk, glenva and their manual pages, and libfontscan-dev with the static library, its
# headers, its CMake package configuration and its pkg-config file.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fontscan)
set(CPACK_PACKAGE_VENDOR "the fontscan project")
set(CPACK_PACKAGE_CONTACT "fontscan developers <fontscan@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs development)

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

include(CPack)
