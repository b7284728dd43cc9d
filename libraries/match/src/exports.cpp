// The exported surface of libmatch: plain C functions over the library's process-wide tables.
#include "match.h"

#include "generators.h"
#include "match_tables.h"

extern "C" {

// Passes the folder to the table loader and returns its status unchanged; the load list gives each
// table that cannot be opened its own negative code.
QZ_EXPORT int QZ_CALL QZLoadMatchLibrary(const char* folder) { return match::LoadMatchTables(folder); }
// Unloads the same process-wide table set that every generator below reads.
QZ_EXPORT int QZ_CALL QZUnLoadMatchLibrary(void) { return match::Tables().UnloadTables(); }

// The comma operator runs the void generator and then yields 0, so this export and each one below
// always return 0, whatever the input.
QZ_EXPORT int QZ_CALL QZGenOrgMatchCode(const char* text, char* out) { return match::GenOrgMatchCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenOrgClusterCode(const char* text, char* out) { return match::GenOrgClusterCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenTextMatchCode(const char* text, char* out) { return match::GenTextMatchCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenCityMatchCode(const char* text, char* out) { return match::GenCityMatchCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenStateMatchCode(const char* text, char* out) { return match::GenStateMatchCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenPhoneMatchCode(const char* text, char* out) { return match::GenPhoneMatchCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenNameMatchCode(const char* text, char* out) { return match::GenNameMatchCode(text, out), 0; }
QZ_EXPORT int QZ_CALL QZGenParsedNameMatchCode(const char* first, const char* middle, const char* last, char* out) {
  return match::GenParsedNameMatchCode(first, middle, last, out), 0;
}
QZ_EXPORT int QZ_CALL QZGenAddrMatchCode(const char* text, char* out) { return match::GenAddrMatchCode(text, out), 0; }
// A null out gets nothing written; when number, street and unit are all null, out gets the empty
// match code.
QZ_EXPORT int QZ_CALL QZGenParsedAddrMatchCode(const char* number, const char* street, const char* unit, char* out) {
  return match::GenParsedAddrMatchCode(number, street, unit, out), 0;
}

}  // extern "C"
