// The standardizers behind the exports. Each writes at most 255 bytes to out.
#pragma once

#include "standardize_tables.h"

namespace standardize {

void StandardizePrefix(const char* text, char* out);
void StandardizeSuffix(const char* text, char* out);
void StandardizeNameAppendage(const char* text, char* out);
void StandardizeState2Letter(const char* text, char* out);
void StandardizeStateWhole(const char* text, char* out);
void StandardizeCustom(const char* text, char* out);
void StandardizeCity(const char* text, char* out);
void StandardizeAddress(const char* text, char* out);
void StandardizeName(const char* text, char* out);
void StandardizeDate(int type, const char* text, char* out);
// 0 formatted (or nothing to format), 400 not formatted.
int StandardizePhone(int type, const char* text, char* out);

}  // namespace standardize
