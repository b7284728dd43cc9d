// Text routines shared by all libraries, and the steps that build a match code.
// Texts are 8-bit Windows-1252 bytes; only a to z are ever upper-cased.
#pragma once

#include <cstddef>
#include <string_view>

namespace tables {

// Work texts hold at most 254 characters and the terminator.
inline constexpr int kWorkText = 255;
inline constexpr int kMaxWords = 30;
// A match code: 15 characters and the terminator.
inline constexpr int kCodeLength = 15;
inline constexpr char kEmptyMatchCode[] = "$$$$$$$$$$$$$$$";

inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

void UpperCaseInPlace(char* text);
void BlankChar(char* text, char c);
void TrimSpaces(char* text);
// Makes text exactly n characters: cut after n, or filled with `fill`. text holds n + 1 bytes.
void PadOrCut(char* text, int n, char fill);
// Removes apostrophes and periods, blanks other punctuation and control characters.
// A text of more than 255 characters is cut to 254 first.
void CleanPunctuation(char* text);
// A set of characters, tested in one look-up. A rule set uses one for the letters its rules can
// begin with: a rule changes a word only where it matches, so a position holding any other
// character is left as it stands.
struct CharSet {
  bool has[256] = {};
  constexpr explicit CharSet(const char* chars) {
    for (; *chars != '\0'; ++chars) has[static_cast<unsigned char>(*chars)] = true;
  }
  constexpr bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
};
// Pattern steps of the phonetic rule sets: does the word (of length len) hold `pattern` at
// position i (characters past the end never match), and overwrite it from i with `replacement`.
inline bool At(const char* w, size_t len, size_t i, const char* pattern) {
  for (size_t k = 0; pattern[k] != '\0'; ++k)
    if (i + k >= len || w[i + k] != pattern[k]) return false;
  return true;
}
inline void Put(char* w, size_t i, const char* replacement) {
  for (size_t k = 0; replacement[k] != '\0'; ++k) w[i + k] = replacement[k];
}

// Rewrites letter groups in place by the 20 ordered phonetic rules; the length stays.
void PhoneticRewrite(char* word);
// Writes the consonant skeleton of src to dst (at most the length of src, plus the terminator).
void ConsonantSkeleton(const char* src, char* dst);

// The words of a trimmed text: at most kMaxWords, each at most 254 characters.
struct WordList {
  int count = 0;
  // Offset in the text of what follows the last word taken (its end, or where an unread 31st
  // word begins); callers that must keep every word carry the rest over from here.
  size_t restOffset = 0;
  char words[kMaxWords][kWorkText];
};
// Splits on runs of blanks; stops after the 30th word. Returns the number of words.
int SplitWords(const char* text, WordList& list);

// Copies at most max characters of src into dst (which holds max + 1 bytes) and terminates it.
void CopyBounded(char* dst, const char* src, size_t max);

// Appenders to a work text (kWorkText bytes), which never let it pass kWorkText - 1 characters:
// what does not fit is cut.
void AppendBounded(char* text, std::string_view piece);
// The piece after one blank, or without it when the text is still empty: words joined by blanks.
void AppendPiece(char* text, std::string_view piece);
// The word and one blank after it: how the parsers add a word to a part (trimmed when done).
void AppendWord(char* text, std::string_view word);

// The same appenders over a work text whose length they carry, for callers that append to one
// text many times. The text is taken as it stands (NUL-terminated) and kept terminated; nothing
// else may write to it while the appender is in use.
class TextAppender {
 public:
  explicit TextAppender(char* text);
  void Append(std::string_view piece) {
    const size_t n = length_ < kMaxText ? (piece.size() < kMaxText - length_ ? piece.size() : kMaxText - length_) : 0;
    for (size_t i = 0; i < n; ++i) text_[length_ + i] = piece[i];
    length_ += n;
    text_[length_] = '\0';
  }
  void Piece(std::string_view piece) {
    if (length_ > 0) Append(" ");
    Append(piece);
  }
  void Word(std::string_view word) {
    Append(word);
    Append(" ");
  }
  bool Empty() const { return length_ == 0; }
  size_t Length() const { return length_; }

 private:
  static constexpr size_t kMaxText = kWorkText - 1;
  char* text_;
  size_t length_;
};

// The preparation of every generator's input: copies at most 254 characters of input into work
// (kWorkText bytes), upper-cases, cleans and trims it; NULL gives "". Returns whether anything is
// left to code.
bool PrepareMatchText(const char* input, char* work);

// Steps 1 to 5 of every generator: writes the empty match code to output and prepares the input
// into work by PrepareMatchText. Returns false when there is nothing to code (NULL or empty
// input, or nothing left after cleaning) or output is NULL.
bool BeginMatchCode(const char* input, char* output, char* work);
// Finishes a code text (padded or cut to 15 with blanks, scrambled) into output (16 bytes).
// code holds at least 16 bytes.
void FinishMatchCode(char* code, char* output);

}  // namespace tables
