/* libmatch: match codes for contact data.

   Load the vocabulary tables once with QZLoadMatchLibrary, call the generators any number of
   times, unload once. Texts are 8-bit Windows-1252, NUL-terminated; inputs are only read.

   Every generator writes exactly 16 bytes to `out`: a 15-character match code and the terminator.
   An input that is NULL, empty or empty after cleaning gives the empty match code
   "$$$$$$$$$$$$$$$"; a NULL `out` writes nothing. Generators return 0. Input longer than 254
   characters is coded from its first 254. */
#ifndef MATCH_H
#define MATCH_H

#include "qz_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the 20 vocabulary tables from `folder` (a path ending in '/', to which the table file
   names are appended). Returns 0, or the negative code of the first table file that cannot be
   opened (-130 for an empty or NULL folder). A second load unloads the first. */
QZ_EXPORT int QZ_CALL QZLoadMatchLibrary(const char* folder);
/* Frees every loaded table; 0. */
QZ_EXPORT int QZ_CALL QZUnLoadMatchLibrary(void);

QZ_EXPORT int QZ_CALL QZGenOrgMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenOrgClusterCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenTextMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenCityMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenStateMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenPhoneMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenNameMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenParsedNameMatchCode(const char* first, const char* middle, const char* last, char* out);
QZ_EXPORT int QZ_CALL QZGenAddrMatchCode(const char* text, char* out);
QZ_EXPORT int QZ_CALL QZGenParsedAddrMatchCode(const char* number, const char* street, const char* unit, char* out);

#ifdef __cplusplus
}
#endif

#endif
