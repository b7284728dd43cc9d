/*
 * Checks conversion between the single-byte code page and UTF-8, including round trips of every
 * nonzero byte and how unconvertible input is reported.
 */
#include "tables/cp1252.h"

#include <gtest/gtest.h>

using namespace tables;

TEST(Cp1252, RoundTripsEveryByteThroughUtf8) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  EXPECT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(Cp1252, MapsTheHighHalfAndRefusesWhatItCannotHold) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp1252("\xe2\x82\xac \xc3\x89" "cole \xc5\xa0", out));  // Euro, É, Š
  EXPECT_EQ(out, "\x80 \xc9" "cole \x8a");
  EXPECT_FALSE(Utf8ToCp1252("\xe4\xb8\xad", out));  // a CJK character
  // Each character with no single-byte form, or each malformed byte, becomes one '?', and the text
  // around it is kept.
  EXPECT_EQ(out, "?");
  EXPECT_FALSE(Utf8ToCp1252("A\xff", out));  // malformed UTF-8
  EXPECT_EQ(out, "A?");
}
