// The Unicode tables behind unicode_text.h, generated into unicode_tables.cpp by
// unicode_tables.py. Each table is sorted by code point, its ranges never overlap, and a code
// point in none of them has the default value.
#ifndef FONTSCAN_UNICODE_TABLES_H
#define FONTSCAN_UNICODE_TABLES_H

#include <cstddef>
#include <cstdint>

namespace fontscan {

// The code points first, first + stride, ..., last (stride 1 or 2), each mapping to itself
// plus delta.
struct CaseRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::int32_t stride;
};

// The code points first to last, each taking columns terminal columns.
struct ColumnRange {
  char32_t first;
  char32_t last;
  std::int32_t columns;
};

extern const CaseRange kUpperCaseRanges[];
extern const std::size_t kUpperCaseRangesCount;
extern const CaseRange kLowerCaseRanges[];
extern const std::size_t kLowerCaseRangesCount;
extern const ColumnRange kColumnRanges[];  // the code points of 0 or 2 columns; others take 1
extern const std::size_t kColumnRangesCount;

}  // namespace fontscan

#endif  // FONTSCAN_UNICODE_TABLES_H
