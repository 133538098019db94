# Writes a copy of a text file with CR LF line ends, for Windows editors that show a file of
# LF-only lines as one line. file(READ) reads line by line and drops the CR of a CR LF line
# end, so a line that has one already gets no second CR.
# Usage: cmake -DSOURCE=file -DOUTPUT=file -P crlf_text.cmake
file(READ "${SOURCE}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
