// The match-code generators behind the exports. Each writes a 16-byte match code to out.
#pragma once

namespace match {

// The characters 0 to 9.
inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

void GenOrgMatchCode(const char* text, char* out);
void GenOrgClusterCode(const char* text, char* out);
void GenTextMatchCode(const char* text, char* out);
void GenCityMatchCode(const char* text, char* out);
void GenStateMatchCode(const char* text, char* out);
void GenPhoneMatchCode(const char* text, char* out);
void GenNameMatchCode(const char* text, char* out);
void GenParsedNameMatchCode(const char* first, const char* middle, const char* last, char* out);
void GenAddrMatchCode(const char* text, char* out);
void GenParsedAddrMatchCode(const char* number, const char* street, const char* unit, char* out);

}  // namespace match
