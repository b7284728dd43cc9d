#include "generators.h"
#include "tables/text_routines.h"

namespace match {

// Placeholders until the address generators land: every code is the empty match code.
void GenAddrMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenParsedAddrMatchCode(const char*, const char* street, const char*, char* out) {
  char w[tables::kWorkText];
  tables::BeginMatchCode(street, out, w);
}

}  // namespace match
