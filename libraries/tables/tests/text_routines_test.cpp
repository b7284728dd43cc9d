/*
 * Tests the text routines that prepare names for matching: punctuation cleaning, upper-casing,
 * trimming, padding, word splitting, phonetic rewriting, consonant skeletons, framing and
 * scrambling of match codes, and bounded appends. Most tests list input and expected output pairs,
 * run the routine on a copy and stream the input on failure, so the failing case is named.
 */
#include "tables/text_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tables/scramble.h"

using namespace tables;

namespace {

// Resizes the copy to at least 301 bytes of trailing NULs, so a routine may write up to 300
// characters plus a terminator in place; c_str() cuts the result at the routine's first NUL.
// Example: "ABC" becomes 3 letters followed by 298 NULs.
std::string Apply(void (*routine)(char*), std::string text) {
  text.resize(std::max<size_t>(text.size(), 300) + 1, '\0');
  routine(text.data());
  return text.c_str();
}

}  // namespace

TEST(CleanPunctuation, RemovesApostrophesAndPeriodsAndBlanksOtherPunctuation) {
  const struct { const char* in; const char* out; } cases[] = {
      {"O'NEIL-SMITH & CO.", "ONEIL SMITH & CO"},
      {"ST. MARY'S (HOSPITAL)", "ST MARYS  HOSPITAL "},
      {"A!B#C$D%E(F)G*H,I-J/K:L;M<N=O>P?Q[R\\S]T^U_V{W}X~Y\"Z@", "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "},
      {"A+B&C`D|E", "A+B&C`D|E"},
      {"TAB\tCR\rLF\nDEL\x7f", "TAB CR LF DEL "},
      {"\xe7\xc9\xff", "\xe7\xc9\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(CleanPunctuation, c.in), c.out) << c.in;
}

// No padding here: the 400-character string's own terminator is the only room, so the routine must
// shorten in place and write its NUL at 254.
TEST(CleanPunctuation, CutsOverlongTextTo254) {
  std::string text(400, 'A');
  CleanPunctuation(text.data());
  EXPECT_EQ(std::string(text.c_str()).size(), 254u);
}

TEST(TextRoutines, UpperCaseTrimAndBlank) {
  EXPECT_EQ(Apply(UpperCaseInPlace, "abc xyz \xe7\xe9 123"), "ABC XYZ \xe7\xe9 123");
  // Only blanks are trimmed: all-blank text becomes empty, while the tabs around "A" are kept.
  EXPECT_EQ(Apply(TrimSpaces, "   "), "");
  EXPECT_EQ(Apply(TrimSpaces, "  A B  "), "A B");
  EXPECT_EQ(Apply(TrimSpaces, "\tA\t"), "\tA\t");
  char text[] = "A-B-C";
  BlankChar(text, '-');
  EXPECT_STREQ(text, "A B C");
}

TEST(PadOrCut, PadsAndCuts) {
  char a[16] = "ABC";
  PadOrCut(a, 5, ' ');
  EXPECT_STREQ(a, "ABC  ");
  char b[16] = "ABCDEFG";
  PadOrCut(b, 5, ' ');
  EXPECT_STREQ(b, "ABCDE");
  char c[16] = "";
  PadOrCut(c, 3, '$');
  EXPECT_STREQ(c, "$$$");
}

TEST(SplitWords, SplitsOnRunsOfBlanksAndStopsAtThirty) {
  WordList list;
  EXPECT_EQ(SplitWords("ST MARYS  HOSPITAL", list), 3);
  EXPECT_STREQ(list.words[0], "ST");
  EXPECT_STREQ(list.words[1], "MARYS");
  EXPECT_STREQ(list.words[2], "HOSPITAL");

  std::string text;
  // Builds "W1 W2 … W31", one word more than the 30 a list holds.
  for (int i = 1; i <= 31; ++i) text += (i > 1 ? " W" : "W") + std::to_string(i);
  EXPECT_EQ(SplitWords(text.c_str(), list), 30);
  EXPECT_STREQ(list.words[29], "W30");
  // restOffset points at the blank before the first word that did not fit.
  EXPECT_EQ(text.substr(list.restOffset), " W31");

  EXPECT_EQ(SplitWords("", list), 0);
}

TEST(PhoneticRewrite, AppliesTheRulesInOrder) {
  const struct { const char* in; const char* out; } cases[] = {
      {"SCHMIDT", "SHHMIDT"}, {"JACKSON", "JAXXSON"}, {"CYNTHIA", "SINTHIA"}, {"NOAH", "NOAA"},
      {"GONZALEZ", "GONSALES"}, {"BASCHE", "BAKKHE"}, {"QUINCY", "KWINKY"}, {"SYLVIA", "SILVIA"},
      {"DICKS", "DIXXS"}, {"LAMB", "LAMM"}, {"C", "K"}, {"PHILLIPS", "FFILLIPS"}, {"LAUREN", "LOWREN"},
      {"MCKAY", "MKKAY"}, {"KNIGHT", "NNIGHT"}, {"ZEBRA", "ZEBRA"}, {"ASH", "AKH"}, {"H", "H"},
      {"AH", "AA"}, {"CECIL", "SESIL"}, {"COCA", "KOKA"}, {"CURT", "KURT"},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(PhoneticRewrite, c.in), c.out) << c.in;
}

TEST(ConsonantSkeleton, KeepsLeadingVowelAndDropsRepeats) {
  const struct { const char* in; const char* out; } cases[] = {
      {"SHHMIDT", "SHMDT"}, {"FFILLIPS", "FLPS"}, {"LOWREN", "LWRN"}, {"MKKAY", "MK"},
      {"NU\xd1" "ES", "NNS"}, {"\xc9MILE", "ML"}, {"EMILE", "EML"}, {"N\xd1", "NN"},
      {"\xe7" "A", "C"}, {"A B", "AB"}, {"\x8a\x9a\xdf\x9f\xdd\xfd\xff", "SSSYYYY"}, {"", ""},
  };
  for (const auto& c : cases) {
    char out[256];
    ConsonantSkeleton(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(MatchCodeFrame, EmptyInputsGiveTheEmptyCode) {
  char work[kWorkText];
  // A null pointer, empty text, pure punctuation, and blanks with an apostrophe all count as
  // empty; out starts filled with x's to show it is overwritten.
  for (const char* input : {static_cast<const char*>(nullptr), "", "...", "  '  "}) {
    char out[16] = "xxxxxxxxxxxxxxx";
    EXPECT_FALSE(BeginMatchCode(input, out, work));
    EXPECT_STREQ(out, kEmptyMatchCode);
  }
  // A null output gives false even for usable input.
  EXPECT_FALSE(BeginMatchCode("ABC", nullptr, work));
}

TEST(MatchCodeFrame, PreparesAndFinishes) {
  char work[kWorkText], out[16];
  std::string longInput(10000, 'x');
  // The 10000 lower-case x's are upper-cased and cut to 254.
  ASSERT_TRUE(BeginMatchCode(longInput.c_str(), out, work));
  EXPECT_EQ(std::string(work), std::string(254, 'X'));

  char code[kWorkText] = "ABC";
  // The finished code is 15 characters long, and unscrambling it gives the text padded with 12
  // blanks.
  FinishMatchCode(code, out);
  EXPECT_EQ(std::string(out).size(), 15u);
  char plain[16];
  ScrambleText(out, plain);
  EXPECT_STREQ(plain, "ABC            ");

  char blanks[kWorkText] = "";
  // A text left empty finishes as the empty code, not as 15 scrambled blanks.
  FinishMatchCode(blanks, out);
  EXPECT_STREQ(out, kEmptyMatchCode);
}

TEST(ScrambleText, IsItsOwnInverseAndKeepsCodesSafeToQuote) {
  std::string all;
  // Bytes 1 to 255 only: a NUL would end c_str() early.
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string once(all.size(), '\0'), twice(all.size(), '\0');
  for (const PairTable* pairs : {&MatchCharPairs, &MergeCharPairs}) {
    ApplyPairs(*pairs, all.c_str(), once.data());
    ApplyPairs(*pairs, once.c_str(), twice.data());
    // Scrambling twice restores every byte, so each table maps a byte to its partner and back.
    EXPECT_EQ(twice, all);
    int paired = 0;
    for (int i = 0; i < 256; ++i) {
      const int partner = (*pairs)[static_cast<size_t>(i)];
      if (partner != i) {
        ++paired;
        EXPECT_TRUE(i >= ' ' && i <= '~' && !(i >= 'a' && i <= 'z')) << i;
      }
    }
    // Each table pairs off 38 bytes, all printable ASCII other than lower-case letters.
    EXPECT_EQ(paired, 38);
  }
  EXPECT_NE(MatchCharPairs, MergeCharPairs);
  // A code text of letters, digits, blanks, & + ` | scrambles to nothing that breaks a command.
  const std::string codeChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 &+`|";
  std::string scrambled(codeChars.size(), '\0');
  ScrambleText(codeChars.c_str(), scrambled.data());
  // None of these characters may appear after scrambling a code, since they could break a command
  // that quotes it.
  EXPECT_EQ(scrambled.find_first_of("\",()[]\t\r\n"), std::string::npos);
}

TEST(PrepareMatchText, CopiesUpperCasesCleansAndTrims) {
  char work[kWorkText];
  // The comma and the blank after it both end up as blanks, hence the two blanks before JR; the
  // period is removed and the ends are trimmed.
  EXPECT_TRUE(PrepareMatchText("  o'brien-smith, jr. ", work));
  EXPECT_STREQ(work, "OBRIEN SMITH  JR");
  EXPECT_FALSE(PrepareMatchText(nullptr, work));
  EXPECT_STREQ(work, "");
  EXPECT_FALSE(PrepareMatchText(" .' ", work));
  const std::string longInput(400, 'q');
  EXPECT_TRUE(PrepareMatchText(longInput.c_str(), work));
  EXPECT_EQ(std::string(work), std::string(254, 'Q'));
}

TEST(Appenders, JoinAndNeverPassTheWorkText) {
  char text[kWorkText] = "";
  AppendPiece(text, "JOHN");
  AppendPiece(text, "SMITH");
  EXPECT_STREQ(text, "JOHN SMITH");
  char part[kWorkText] = "";
  AppendWord(part, "MAIN");
  AppendWord(part, "ST");
  EXPECT_STREQ(part, "MAIN ST ");

  // Filled to 253 characters: one more fits, then nothing, not even the blank.
  char full[kWorkText + 8];
  // The '#' fill past the terminator shows whether an append writes beyond the 254-character
  // limit.
  std::memset(full, '#', sizeof full);
  std::memset(full, 'A', 253);
  full[253] = '\0';
  AppendBounded(full, "BC");
  EXPECT_EQ(std::string(full), std::string(253, 'A') + "B");
  AppendPiece(full, "D");
  AppendWord(full, "E");
  EXPECT_EQ(std::strlen(full), 254u);
  // Byte 255 still holding '#' shows that the appends that added nothing also wrote nothing past
  // the terminator.
  EXPECT_EQ(full[255], '#');
}
