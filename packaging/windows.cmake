# The Windows ZIP that `cpack -G ZIP` builds in a cross build, fontscan-<version>-win64.zip:
# torvisk.exe and glenva.exe, the README for Windows users and the licence as README.txt and
# LICENSE.txt with CR LF line ends, the manual pages rendered as HTML by mandoc, all made when
# the programs are built, and the sample fonts in samples\, which README.txt's first example
# reports.
find_program(FONTSCAN_MANDOC mandoc)
if(NOT FONTSCAN_MANDOC)
  message(FATAL_ERROR "mandoc is needed to render the manual pages for the Windows package")
endif()
foreach(page torvisk glenva)
  set(html ${PROJECT_BINARY_DIR}/man/${page}.html)
  add_custom_command(OUTPUT ${html}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${FONTSCAN_MANDOC} -T html -W warning,stop ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${html}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 VERBATIM
  )
  add_custom_target(html_${page} ALL DEPENDS ${html})
  list(APPEND html_pages ${html})
endforeach()

# Each SOURCE=NAME as NAME.txt, so that a double click opens it in an editor.
foreach(text packaging/README-windows.txt=README LICENSE=LICENSE)
  string(REGEX REPLACE "=.*" "" source ${text})
  string(REGEX REPLACE ".*=" "" name ${text})
  set(output ${PROJECT_BINARY_DIR}/package/${name}.txt)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${output}
      -P ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake
    VERBATIM
  )
  add_custom_target(crlf_${name} ALL DEPENDS ${output})
  list(APPEND texts ${output})
endforeach()

install(TARGETS torvisk glenva RUNTIME DESTINATION . COMPONENT programs)
install(FILES ${texts} ${html_pages}
  DESTINATION . COMPONENT programs
)
file(GLOB sample_fonts ${PROJECT_SOURCE_DIR}/samples/*.pf[ab])
install(FILES ${sample_fonts} DESTINATION samples COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME fontscan)
set(CPACK_PACKAGE_VENDOR "the fontscan project")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
# Only the programs' component: the library and its headers are for builds on POSIX.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/")
include(CPack)
