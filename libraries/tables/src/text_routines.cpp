/*
 * Prepares text for matching: cleaning, trimming, padding, and bounded copying or appending on
 * NUL-terminated buffers, splitting into words, and two letter rewrites, a phonetic one and a
 * consonant skeleton. PrepareMatchText upper-cases, cleans and trims input in one pass, using the
 * same action table as CleanPunctuation. BeginMatchCode first fills the output with
 * kEmptyMatchCode. FinishMatchCode pads or cuts a built code to kCodeLength and then scrambles it
 * into the output. The appenders share the kWorkText bound, so a work text holds at most kWorkText
 * - 1 characters.
 */
#include "tables/text_routines.h"

#include <algorithm>
#include <cstring>

#include "tables/scramble.h"

namespace tables {

void UpperCaseInPlace(char* text) {
  for (; *text != '\0'; ++text) *text = UpperChar(*text);
}

void BlankChar(char* text, char c) {
  for (; *text != '\0'; ++text)
    if (*text == c) *text = ' ';
}

// Only blanks count, not tabs. Trailing blanks go first, then leading ones: "  AB " gives len 4
// and start 2, leaving "AB". An all-blank text ends empty.
void TrimSpaces(char* text) {
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  size_t start = 0;
  while (start < len && text[start] == ' ') ++start;
  std::memmove(text, text + start, len - start);
  text[len - start] = '\0';
}

// The buffer must hold n + 1 bytes. "AB" with n 4 and fill '.' becomes "AB..", and "ABCDEF" with n
// 4 becomes "ABCD". A negative n leaves an empty text.
void PadOrCut(char* text, int n, char fill) {
  if (n < 0) n = 0;
  size_t len = std::strlen(text);
  const size_t want = static_cast<size_t>(n);
  for (; len < want; ++len) text[len] = fill;
  text[want] = '\0';
}

// Writes at most max bytes plus a NUL, so dst needs max + 1 bytes; memmove lets the two ranges
// overlap.
void CopyBounded(char* dst, const char* src, size_t max) {
  const size_t n = strnlen(src, max);
  std::memmove(dst, src, n);
  dst[n] = '\0';
}

// Caps the combined length at kWorkText - 1 characters. Once that length is reached, n is 0 and
// only the NUL is rewritten.
void AppendBounded(char* text, std::string_view piece) {
  constexpr size_t kMaxText = kWorkText - 1;
  const size_t used = std::strlen(text);
  const size_t n = used < kMaxText ? std::min(piece.size(), kMaxText - used) : 0;
  std::memcpy(text + used, piece.data(), n);
  text[used + n] = '\0';
}

TextAppender::TextAppender(char* text) : text_(text), length_(std::strlen(text)) {}

// A blank goes before the piece unless the text is empty, so pieces are separated but the text
// never starts with that blank.
void AppendPiece(char* text, std::string_view piece) {
  if (text[0] != '\0') AppendBounded(text, " ");
  AppendBounded(text, piece);
}

// Each word leaves the text ending in a blank.
void AppendWord(char* text, std::string_view word) {
  AppendBounded(text, word);
  AppendBounded(text, " ");
}

namespace {

enum CleanAction : unsigned char { Keep, Remove, Blank };

// Control bytes and DEL become blanks. The apostrophe and the period are removed, so "O'NEIL"
// becomes "ONEIL". The listed punctuation becomes blanks. Everything else is kept, including the
// blank, '&', '+' and bytes from 128 up.
struct CleanTable {
  CleanAction action[256];
  constexpr CleanTable() : action() {
    for (int i = 0; i < 256; ++i) action[i] = (i < 32 || i == 127) ? Blank : Keep;
    action[static_cast<unsigned char>('\'')] = Remove;
    action[static_cast<unsigned char>('.')] = Remove;
    for (const char* p = "!#$%()*,-/:;<=>?[\\]^_{}~\"@"; *p != '\0'; ++p)
      action[static_cast<unsigned char>(*p)] = Blank;
  }
};
constexpr CleanTable kClean;

}  // namespace

// A text over 255 characters is first cut to 254. Cleaning never lengthens the text, so out never
// passes in and the rewrite can share the buffer.
void CleanPunctuation(char* text) {
  if (std::strlen(text) > 255) text[254] = '\0';
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    switch (kClean.action[static_cast<unsigned char>(*in)]) {
      case Keep:
        *out++ = *in;
        break;
      case Blank:
        *out++ = ' ';
        break;
      case Remove:
        break;
    }
  }
  *out = '\0';
}

// Runs of blanks separate words. A word longer than kWorkText - 1 is cut, but the rest of it is
// still skipped. Splitting stops after kMaxWords words. restOffset is the offset just past the
// last word read: " A BC" gives two words and offset 5. With no words, it is where scanning
// stopped.
int SplitWords(const char* text, WordList& list) {
  list.count = 0;
  size_t i = 0;
  while (text[i] != '\0' && list.count < kMaxWords) {
    while (text[i] == ' ') ++i;
    if (text[i] == '\0') break;
    char* word = list.words[list.count];
    size_t n = 0;
    for (; text[i] != '\0' && text[i] != ' '; ++i)
      if (n < kWorkText - 1) word[n++] = text[i];
    word[n] = '\0';
    ++list.count;
    list.restOffset = i;
  }
  if (list.count == 0) list.restOffset = i;
  return list.count;
}

namespace {

// The letters a phonetic rule can begin with.
constexpr CharSet kRuleStarts("ACHKMPQSZ");

}  // namespace

// Rules are only tried at a letter in kRuleStarts and in the listed order, so each rule sees what
// earlier ones left at that position. The single-letter rules close the list: a final H after A
// becomes A ("NOAH" to "NOAA"), a Z past the first letter becomes S, and any C still there becomes
// K.
void PhoneticRewrite(char* w) {
  const size_t len = std::strlen(w);
  for (size_t i = 0; i < len; ++i) {
    if (!kRuleStarts(w[i])) continue;
    if (i > 0 && At(w, len, i, "SCH")) Put(w, i, "CCH");
    if (i == 0 && At(w, len, i, "SCH")) Put(w, i, "SHH");
    if (At(w, len, i, "PH")) Put(w, i, "FF");
    if (i > 0 && At(w, len, i, "SH")) Put(w, i, "CH");
    if (At(w, len, i, "CKS")) Put(w, i, "XXS");
    if (At(w, len, i, "KN")) Put(w, i, "NN");
    if (At(w, len, i, "CK")) Put(w, i, "KK");
    if (At(w, len, i, "MB")) Put(w, i, "MM");
    if (i == 0 && At(w, len, i, "SY")) Put(w, i, "SI");
    if (i == 0 && At(w, len, i, "CY")) Put(w, i, "SI");
    if (At(w, len, i, "CI")) Put(w, i, "SI");
    if (At(w, len, i, "CE")) Put(w, i, "SE");
    if (At(w, len, i, "CO")) Put(w, i, "KO");
    if (At(w, len, i, "CA")) Put(w, i, "KA");
    if (w[i] == 'H' && i == len - 1 && i > 0 && w[i - 1] == 'A') w[i] = 'A';
    if (At(w, len, i, "CU")) Put(w, i, "KU");
    if (At(w, len, i, "AU")) Put(w, i, "OW");
    if (At(w, len, i, "QU")) Put(w, i, "KW");
    if (i > 0 && w[i] == 'Z') w[i] = 'S';
    if (w[i] == 'C') w[i] = 'K';
  }
}

namespace {

// Letters of the high half that the skeleton writes as a plain letter; 0 drops the byte.
struct HighLetters {
  char letter[128];
  constexpr HighLetters() : letter() {
    auto set = [this](int byte, char c) { letter[byte - 128] = c; };
    set(138, 'S'), set(154, 'S'), set(223, 'S');
    set(159, 'Y'), set(221, 'Y'), set(253, 'Y'), set(255, 'Y');
    set(199, 'C'), set(231, 'C');
    set(209, 'N'), set(241, 'N');
  }
};
constexpr HighLetters kHigh;

inline bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y'; }

}  // namespace

// A vowel (Y included) is kept only as the first character. Blanks are dropped, high bytes are
// mapped through kHigh, and a byte equal to the one before it in src is dropped. "ANNA" gives
// "AN". "BAB" gives "BB", because the repeat check looks at src, not at what was written. dst
// needs strlen(src) + 1 bytes.
void ConsonantSkeleton(const char* src, char* dst) {
  size_t out = 0;
  for (size_t i = 0; src[i] != '\0'; ++i) {
    const char c = src[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (IsVowel(c)) {
      if (i == 0) dst[out++] = c;
    } else if (u >= 128) {
      if (kHigh.letter[u - 128] != 0) dst[out++] = kHigh.letter[u - 128];
    } else if (c != ' ' && !(i > 0 && src[i - 1] == c)) {
      dst[out++] = c;
    }
  }
  dst[out] = '\0';
}

// Reads at most kWorkText - 1 input bytes, and a null input gives an empty work text. Upper-casing
// comes before the table lookup, so the table sees the upper-case byte. Returns whether anything
// is left after trimming.
bool PrepareMatchText(const char* input, char* work) {
  // In one pass: the first 254 characters, upper-cased and cleaned; then trimmed.
  size_t n = 0;
  if (input != nullptr) {
    for (size_t i = 0; i < kWorkText - 1 && input[i] != '\0'; ++i) {
      const char c = UpperChar(input[i]);
      switch (kClean.action[static_cast<unsigned char>(c)]) {
        case Keep:
          work[n++] = c;
          break;
        case Blank:
          work[n++] = ' ';
          break;
        case Remove:
          break;
      }
    }
  }
  size_t start = 0;
  while (n > 0 && work[n - 1] == ' ') --n;
  while (start < n && work[start] == ' ') ++start;
  if (start > 0) std::memmove(work, work + start, n - start);
  work[n - start] = '\0';
  return n > start;
}

// A null output returns false before work is touched. Otherwise output holds the empty code even
// when the prepared text turns out empty.
bool BeginMatchCode(const char* input, char* output, char* work) {
  if (output == nullptr) return false;
  std::memcpy(output, kEmptyMatchCode, sizeof kEmptyMatchCode);
  return PrepareMatchText(input, work);
}

// code needs kCodeLength + 1 bytes, since PadOrCut writes a NUL at that index.
void FinishMatchCode(char* code, char* output) {
  PadOrCut(code, kCodeLength, ' ');
  ScrambleText(code, output);
}

}  // namespace tables
