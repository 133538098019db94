/*
 * Composes the text of a run-time error when it is constructed: the place is joined from operation
 * and subject, then wrapped with the code's three digits into the line what() returns.
 */
#include "fontscan/error_model.h"

#include <string>

namespace fontscan {

namespace {

// "Runtime error NNN at PLACE.".
std::string reportLine(int code, std::string_view place) {
  std::string line = "Runtime error ";
  line += ReportedCode(code).view();
  line += " at ";
  line += place;
  line += '.';
  return line;
}

std::string placeOf(std::string_view operation, std::string_view subject) {
  std::string place(operation);
  if (!subject.empty()) {
    place += ' ';
    place += subject;
  }
  return place;
}

}  // namespace

ReportedCode::ReportedCode(int code) {
  // The second remainder keeps a negative code's digits in range: -5 gives 995, while 1203 gives
  // 203.
  const int last = (code % 1000 + 1000) % 1000;
  digits[0] = static_cast<char>('0' + last / 100);
  digits[1] = static_cast<char>('0' + last / 10 % 10);
  digits[2] = static_cast<char>('0' + last % 10);
}

RuntimeError::RuntimeError(int errorCode, std::string_view operation, std::string_view subject)
    : RuntimeError(errorCode, operation, subject, subject) {}

// subjectAt reads place, so place must stay declared before it in the class; "open" with "/a"
// gives 5.
RuntimeError::RuntimeError(int errorCode, std::string_view operation, std::string_view subject,
                           std::string_view askedPath)
    : std::runtime_error(reportLine(errorCode, placeOf(operation, subject))),
      code(errorCode),
      place(placeOf(operation, subject)),
      subjectAt(subject.empty() ? place.size() : operation.size() + 1),
      path(askedPath) {}

}  // namespace fontscan
