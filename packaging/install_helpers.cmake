# Build and install steps that make the installed files the way Debian ships them.

# fontscan_gzip(SOURCE OUTPUT): compresses SOURCE into OUTPUT at build time with gzip -9n, which
# stores no file name or time stamp, so the bytes depend on SOURCE alone.
find_program(FONTSCAN_GZIP gzip)
if(NOT FONTSCAN_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the manual pages")
endif()
function(fontscan_gzip source output)
  get_filename_component(name ${output} NAME)
  get_filename_component(directory ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})  # the shell redirection needs it; not every generator makes it
  add_custom_command(OUTPUT ${output}
    COMMAND ${FONTSCAN_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM
  )
  add_custom_target(gzip_${name} ALL DEPENDS ${output})
endfunction()

# fontscan_strip_installed(COMPONENT name [OPTIONS strip-option...] FILES path...): in a
# stripping install (cmake --install --strip, and so cpack) strips the installed files, PATHs
# relative to the prefix, the way Debian's dh_strip does. CMake's own step leaves the compiler's
# .comment and .note sections in programs and does not strip static libraries at all.
function(fontscan_strip_installed)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" COMPONENT "OPTIONS;FILES")
  foreach(file IN LISTS arg_FILES)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          ${arg_OPTIONS} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"${CMAKE_STRIP} failed on ${file}\")
        endif()
      endif()"
      COMPONENT ${arg_COMPONENT}
    )
  endforeach()
endfunction()
