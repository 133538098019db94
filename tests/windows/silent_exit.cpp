// A stand-in for a program that died before it got going: ends with the status its argument
// gives (decimal or 0x hexadecimal, 0 without one), writing nothing on any stream.
#include <cstdlib>

int main(int argc, char** argv) {
  return argc > 1 ? static_cast<int>(std::strtoul(argv[1], nullptr, 0)) : 0;
}
