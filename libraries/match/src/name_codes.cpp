#include "generators.h"
#include "tables/text_routines.h"

namespace match {

// Placeholders until the name generators land: every code is the empty match code.
void GenNameMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenParsedNameMatchCode(const char*, const char*, const char* last, char* out) {
  char w[tables::kWorkText];
  tables::BeginMatchCode(last, out, w);
}

}  // namespace match
