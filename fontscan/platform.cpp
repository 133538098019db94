// The part of the platform layer that is the same on every system: the wildcard test.
#include "fontscan/platform.h"

namespace fontscan {

bool hasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace fontscan
