/* libstandardize: standard forms of contact field values for outside callers.

   Load the vocabulary tables once with QZLoadStandardsLibrary, call the exports any number of
   times from one thread, unload once. Texts are 8-bit Windows-1252, NUL-terminated; inputs are
   only read and only their first 254 characters are used.

   Output: every export writes at most 255 bytes to `out` (at most 254 characters and the
   terminator), however the words grow; a longer result is cut at 254 characters. A NULL `out`
   writes nothing. Each text export first prepares its input: blanks trimmed at both ends and a-z
   upper-cased; NULL or blank input gives the empty string. Words after the 30th take no part in
   the lookups and are kept as they stand. */
#ifndef STANDARDIZE_H
#define STANDARDIZE_H

#include "qz_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the 16 tables (file names: folder + "LEXKB" N + ".DAT"). Returns 0, or the negative code
   of the first table file that cannot be opened. A second load unloads the first. */
QZ_EXPORT int QZ_CALL QZLoadStandardsLibrary(const char* folder);
QZ_EXPORT int QZ_CALL QZUnLoadStandardsLibrary(void);

QZ_EXPORT int QZ_CALL QZStandardizeName(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizePrefix(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeSuffix(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeNameAppendage(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeAddress(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeCity(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeState2Letter(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeStateWhole(const char* text, char* out);
/* Does no standardization: returns 0 and leaves `out` as it was. */
QZ_EXPORT int QZ_CALL QZStandardizeCountry(const char* text, char* out);
/* Dates: the first three digit groups, kept in their order and joined by "/" (odd types) or "-"
   (even types). Types 1, 2, 5, 6 give the first two groups two digits (a leading 0); 3, 4, 7, 8
   drop a leading 0. Types 1 to 4 keep the last two digits of a longer third group; 5 to 8 put the
   century before a two-digit third group ("19" above 10, else "20"). Always 0; a text without
   three groups, or another type, comes back prepared. */
QZ_EXPORT int QZ_CALL QZStandardizeDate(int type, const char* text, char* out);
/* Phones: type 1 "(AAA)-EEE-NNNN", 2 "AAA-EEE-NNNN", 3 "AAA.EEE.NNNN" (7 digits: "EEE-NNNN" or
   "EEE.NNNN"); eleven digits lose a leading 1 or 0. Returns 0 when formatted (or NULL/empty input),
   400 when not formatted (out holds the prepared text). */
QZ_EXPORT int QZ_CALL QZStandardizePhone(int type, const char* text, char* out);
QZ_EXPORT int QZ_CALL QZStandardizeCustom(const char* text, char* out);

#ifdef __cplusplus
}
#endif

#endif
