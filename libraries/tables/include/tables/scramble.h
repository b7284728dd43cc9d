// The character-pair scramblers. Each swaps the characters of a fixed set of pairs and passes every
// other byte unchanged, so applying one twice restores the text. Table files and finished match
// codes are written through them.
#pragma once

#include <array>
#include <cstddef>

namespace tables {

using PairTable = std::array<unsigned char, 256>;

// The match library's pairs: the blank with '$' (blanks that fill out a match code read as '$',
// so an all-blank code text is the empty match code), letters by ROT13 and digits by 5. No pair
// produces a double quote, comma, parenthesis, square bracket, TAB, CR or LF, so a scrambled code
// made of letters, digits and blanks can travel inside bracketed commands and TAB-separated lines.
extern const PairTable MatchCharPairs;
// The pairs of Grouptag and standardize: those of MatchCharPairs with a few pairs changed.
extern const PairTable MergeCharPairs;

// Writes src with every paired character replaced by its partner to dst (which may be src);
// dst is terminated and has the length of src.
void ApplyPairs(const PairTable& pairs, const char* src, char* dst);
void ApplyPairs(const PairTable& pairs, char* text, size_t length);

inline void ScrambleText(const char* src, char* dst) { ApplyPairs(MatchCharPairs, src, dst); }
inline void MergeCryptText(const char* src, char* dst) { ApplyPairs(MergeCharPairs, src, dst); }

}  // namespace tables
