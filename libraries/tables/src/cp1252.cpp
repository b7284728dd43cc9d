/*
 * Converts between Windows-1252 bytes and Unicode code points. Bytes below 0x80 and from 0xA0 up
 * equal their code points; only 0x80 to 0x9F go through a 32-entry table, which the reverse
 * mapping searches linearly. The UTF-8 routines decode or encode one code point at a time around
 * these two mappings.
 */
#include "tables/cp1252.h"

namespace tables {
namespace {

// Indexed by the byte minus 0x80.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) { return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : byte; }

int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

bool Utf8ToCp1252(std::string_view in, std::string& out) {
  out.clear();
  bool ok = true;
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp = 0;
    int extra = 0;
    // The lead byte gives the payload bits and the count of continuation bytes. For example, C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9, which maps to byte 0xE9.
    if (c < 0x80)
      cp = c;
    else if ((c & 0xE0) == 0xC0)
      cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0)
      cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0)
      cp = c & 0x07, extra = 3;
    else
      extra = -1;
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= in.size() || (static_cast<unsigned char>(in[j]) & 0xC0) != 0x80) {
        extra = -1;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(in[j]) & 0x3F);
    }
    const int byte = extra < 0 ? -1 : UnicodeToCp1252(cp);
    if (byte < 0) {
      ok = false;
      out.push_back('?');
      // A malformed sequence skips only its lead byte, so the bytes after it are read again as new
      // starts; a well-formed but unmappable one is skipped whole.
      i = extra < 0 ? i + 1 : j;
    } else {
      out.push_back(static_cast<char>(byte));
      i = j;
    }
  }
  return ok;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(ch));
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace tables
