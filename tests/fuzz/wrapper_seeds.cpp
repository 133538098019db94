// Writes fuzz seeds of every Mac wrapper, made from the sample fonts by the tests' maker: the
// fuzzer would take long to find their magic numbers and checksums on its own.
// Usage: wrapper_seeds SAMPLES_DIR OUT_DIR
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mac_wrapper_maker.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string samples = argv[1];
  const std::string out = argv[2];
  int written = 0;
  for (const char* name : {"corvane-regular.pfb", "marram-italic.pfa", "quillet-book.pfa"}) {
    std::ifstream in(samples + "/" + name, std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (font.empty()) return 1;
    const std::vector<fontscan_test::MacResource> resources = fontscan_test::postResources(font, 200);
    const std::string fork = fontscan_test::resourceFork(resources);
    const std::string seeds[] = {
        fork,
        fontscan_test::appleDouble(fork, "LWFNT1UT"),
        fontscan_test::appleDouble(fork, "LWFNT1UT", 20000),
        fontscan_test::appleDouble(fork, "LWFNT1UT", 0, true),
        fontscan_test::macBinary(fork, "LWFNT1UT", "data"),
    };
    for (const std::string& seed : seeds) {
      std::ofstream file(out + "/wrapper" + std::to_string(written++), std::ios::binary);
      file << seed;
      if (!file) return 1;
    }
  }
  return 0;
}
