// torvisk: prints the font information block of every Type 1 font that the masks match.
#include "fontscan/front_end.h"
#include "torvisk/info_report.h"

int main(int argc, char** argv) {
  return fontscan::runMain(torvisk::kTorviskTexts, argc, argv, torvisk::kTorviskReport);
}
