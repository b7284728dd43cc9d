#include "generators.h"
#include "tables/text_routines.h"

namespace match {

// Placeholders until the generators land: every code is the empty match code.
void GenOrgMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenOrgClusterCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenTextMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenCityMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenStateMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }
void GenPhoneMatchCode(const char* text, char* out) { char w[tables::kWorkText]; tables::BeginMatchCode(text, out, w); }

}  // namespace match
