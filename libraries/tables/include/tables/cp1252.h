// Windows-1252, the byte encoding of every text behind the windows: libraries, files, the wire
// and the stand-in database. Conversion happens only at the edges (windows, UTF-8 sources).
#pragma once

#include <string>
#include <string_view>

namespace tables {

// The Unicode code point of a Windows-1252 byte. The five bytes that 1252 leaves undefined map
// to the C1 control of the same number, so every byte round-trips.
char32_t Cp1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a code point, or -1 when 1252 has none.
int UnicodeToCp1252(char32_t cp);

// UTF-8 to Windows-1252. Returns false (and leaves out nothing: unmappable or malformed
// sequences become '?') when the text holds something 1252 cannot hold.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace tables
