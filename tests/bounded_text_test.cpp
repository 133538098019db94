#include "fontscan/bounded_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fontscan::BoundedString;
using fontscan::extractWord;
using fontscan::scanChars;
using fontscan::wordPosition;

TEST(BoundedString, KeepsTheFirstBytesOfALongerText) {
  BoundedString<5> text("abcdefgh");
  EXPECT_EQ(text.view(), "abcde");
  BoundedString<255> window(std::string(300, 'x'));
  EXPECT_EQ(window.size(), 255u);
}

struct ScanCase {
  const char* text;
  const char* set;
  int start;
  int flags;
  int expected;
};

TEST(ScanChars, FollowsFlagsStartAndDirection) {
  const ScanCase cases[] = {
      {"ab cd", " ", 1, 1, 3},        // forward to the first member
      {"ab cd", " ", 1, 0, 3},        // flags 0 behave as 1
      {"   cd", " ", 1, 2, 4},        // forward to the first non-member
      {"ab cd", " ", 0, 1, 3},        // a start below 1 counts as 1
      {"ab cd", " ", -5, 2, 1},
      {"ab cd", " ", 6, 1, 0},        // start beyond the length
      {"abcde", " ", 1, 1, 0},        // no member at all
      {"ab cd", " ", 1, 3, -1},       // both 1 and 2: invalid
      {"ab cd", " ", 1, 7, -1},
      {"ab cd", " ", 1, 9, 3},        // only the low three bits count
      {"ab cd", " ", 5, 5, 3},        // backwards to a member
      {"ab   ", " ", 5, 6, 2},        // backwards to a non-member
      {"ab cd", " ", 99, 5, 3},       // backwards: a start beyond the length counts as the length
      {"ab cd", " ", 0, 5, 0},        // backwards: a start below 1 finds nothing
      {"ab cd", "", 1, 1, 0},         // an empty set has no members
      {"ab cd", "", 2, 2, 2},
      {"", " ", 1, 2, 0},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(scanChars(c.text, c.set, static_cast<std::int16_t>(c.start), c.flags), c.expected)
        << '"' << c.text << "\" start " << c.start << " flags " << c.flags;
  }
}

struct WordCase {
  const char* text;
  const char* delimiters;
  int n;
  int position;
  const char* word;
};

TEST(Words, PositionAndWordOfTheNthWord) {
  const WordCase cases[] = {
      {"/FullName (Times) def", "( ", 1, 1, "/FullName"},
      {"/FullName(Times) def", "( ", 1, 1, "/FullName"},  // "(" ends the key
      {"/FullName(Times) def", " ", 1, 1, "/FullName(Times)"},
      {"   /Weight (Bold)", " ", 1, 4, "/Weight"},        // leading delimiters skipped
      {"\t/Weight (Bold)", " ", 1, 1, "\t/Weight"},       // a tab is no delimiter
      {"/ItalicAngle   -12 def", " ", 2, 16, "-12"},      // runs of delimiters count as one
      {"/ItalicAngle 0\r\n/isFixedPitch false", " ", 2, 14, "0\r\n/isFixedPitch"},
      {"end\r\n/x y", " ", 1, 1, "end\r\n/x"},
      {"end readonly def", " ", 1, 1, "end"},
      {"a b", " ", 3, 0, ""},                           // text as long as n, no third word
      {"ab", " ", 3, 0, ""},                            // text shorter than n
      {"a b", " ", 0, 0, ""},
      {"    ", " ", 1, 0, ""},
      {"", " ", 1, 0, ""},
      {"a  ", " ", 2, 0, ""},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(wordPosition(c.n, c.text, c.delimiters), c.position) << '"' << c.text << '"';
    EXPECT_EQ(extractWord(c.n, c.text, c.delimiters), c.word) << '"' << c.text << '"';
  }
}

TEST(AsciiCase, OnlyLettersAToZChange) {
  EXPECT_EQ(fontscan::upperAscii("False_\xE4z"), "FALSE_\xE4Z");
}

}  // namespace
