// glenva: prints a sorted one-line summary of every Type 1 font that the masks match.
#include "fontscan/front_end.h"
#include "glenva/lister.h"

int main(int argc, char** argv) {
  return fontscan::runMain(glenva::kGlenvaTexts, argc, argv, glenva::kGlenvaReport);
}
