# packaging/crlf_text.cmake on lines that end in LF, in CR LF already, an empty line and a last
# line without an end, holding characters CMake treats specially and UTF-8: each line end becomes
# one CR LF and nothing else changes.
# Usage: cmake -DSCRIPT=packaging/crlf_text.cmake -DSCRATCH=dir -P crlf_text_test.cmake
string(ASCII 13 cr)
set(special "semicolon; [bracket] \\ \"quote\" \${NAME} ┌─┐")
set(source "LF line\nCR LF line${cr}\n\n${special}\nno end")
set(expected "LF line${cr}\nCR LF line${cr}\n${cr}\n${special}${cr}\nno end")

file(REMOVE_RECURSE "${SCRATCH}")
file(WRITE "${SCRATCH}/source.md" "${source}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${SCRATCH}/source.md" "-DOUTPUT=${SCRATCH}/output.txt"
    -P "${SCRIPT}"
  RESULT_VARIABLE status
)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed: ${status}")
endif()
# Compared as files: file(READ) would drop the CRs looked for.
file(WRITE "${SCRATCH}/expected.txt" "${expected}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH}/output.txt" "${SCRATCH}/expected.txt"
  RESULT_VARIABLE differs
)
if(differs)
  file(READ "${SCRATCH}/output.txt" output HEX)
  file(READ "${SCRATCH}/expected.txt" expected HEX)
  message(FATAL_ERROR "wrote    ${output}\nexpected ${expected}")
endif()
