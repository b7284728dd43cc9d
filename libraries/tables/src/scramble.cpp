/*
 * Builds two byte tables in which each listed character pair swaps and every other byte maps to
 * itself, and applies one to a text, either up to its NUL or over a given length. No byte sits in
 * two pairs of one list, so applying a table twice restores the text.
 */
#include "tables/scramble.h"

#include <cstring>

namespace tables {
namespace {

struct Pair {
  char a, b;
};

// Starting from the identity lets unlisted bytes pass unchanged. Writing both directions gives,
// for example, 'A' to 'N' and 'N' to 'A'.
constexpr PairTable MakePairs(const Pair (&pairs)[19]) {
  PairTable table{};
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  for (const Pair& p : pairs) {
    table[static_cast<unsigned char>(p.a)] = static_cast<unsigned char>(p.b);
    table[static_cast<unsigned char>(p.b)] = static_cast<unsigned char>(p.a);
  }
  return table;
}

constexpr Pair kMatchPairs[19] = {{' ', '$'}, {'A', 'N'}, {'B', 'O'}, {'C', 'P'}, {'D', 'Q'}, {'E', 'R'}, {'F', 'S'},
                                  {'G', 'T'}, {'H', 'U'}, {'I', 'V'}, {'J', 'W'}, {'K', 'X'}, {'L', 'Y'}, {'M', 'Z'},
                                  {'0', '5'}, {'1', '6'}, {'2', '7'}, {'3', '8'}, {'4', '9'}};

// Differs from the match list in the blank's partner and in the digit pairs: '0' goes to '9' here
// but to '5' there.
constexpr Pair kMergePairs[19] = {{' ', '~'}, {'A', 'N'}, {'B', 'O'}, {'C', 'P'}, {'D', 'Q'}, {'E', 'R'}, {'F', 'S'},
                                  {'G', 'T'}, {'H', 'U'}, {'I', 'V'}, {'J', 'W'}, {'K', 'X'}, {'L', 'Y'}, {'M', 'Z'},
                                  {'0', '9'}, {'1', '8'}, {'2', '7'}, {'3', '6'}, {'4', '5'}};

}  // namespace

const PairTable MatchCharPairs = MakePairs(kMatchPairs);
const PairTable MergeCharPairs = MakePairs(kMergePairs);

// dst needs strlen(src) + 1 bytes.
void ApplyPairs(const PairTable& pairs, const char* src, char* dst) {
  size_t i = 0;
  for (; src[i] != '\0'; ++i) dst[i] = static_cast<char>(pairs[static_cast<unsigned char>(src[i])]);
  dst[i] = '\0';
}

// This form does not stop at a NUL; all length bytes are translated in place.
void ApplyPairs(const PairTable& pairs, char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(pairs[static_cast<unsigned char>(text[i])]);
}

}  // namespace tables
