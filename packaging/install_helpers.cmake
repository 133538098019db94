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
