// The exported surface of libstandardize.
#include "standardize.h"
#include "standardizers.h"

extern "C" {

// Hands the folder to the process-wide store's loader. The tests load twice in a row and get 0
// both times, and an empty or NULL folder gives the code of the first listed table.
QZ_EXPORT int QZ_CALL QZLoadStandardsLibrary(const char* folder) { return standardize::LoadStandardsTables(folder); }
// Goes straight to the table store. The tests show that a second unload with nothing loaded still
// returns 0.
QZ_EXPORT int QZ_CALL QZUnLoadStandardsLibrary(void) { return standardize::Tables().UnloadTables(); }
QZ_EXPORT int QZ_CALL QZStandardizeName(const char* text, char* out) {
  // The comma operator runs the void standardizer and then yields 0, so this export and the other
  // text exports built the same way never report a failure; their outcome is only what they leave
  // in out.
  return standardize::StandardizeName(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizePrefix(const char* text, char* out) {
  return standardize::StandardizePrefix(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizeSuffix(const char* text, char* out) {
  return standardize::StandardizeSuffix(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizeNameAppendage(const char* text, char* out) {
  return standardize::StandardizeNameAppendage(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizeAddress(const char* text, char* out) {
  return standardize::StandardizeAddress(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizeCity(const char* text, char* out) {
  return standardize::StandardizeCity(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizeState2Letter(const char* text, char* out) {
  return standardize::StandardizeState2Letter(text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizeStateWhole(const char* text, char* out) {
  return standardize::StandardizeStateWhole(text, out), 0;
}
// Neither parameter is read, and out keeps its old contents, unlike the other text exports, whose
// Prepare empties out first.
QZ_EXPORT int QZ_CALL QZStandardizeCountry(const char*, char*) { return 0; }
QZ_EXPORT int QZ_CALL QZStandardizeDate(int type, const char* text, char* out) {
  return standardize::StandardizeDate(type, text, out), 0;
}
QZ_EXPORT int QZ_CALL QZStandardizePhone(int type, const char* text, char* out) {
  // Phone alone passes its standardizer's status through: 0 when formatted or when there was
  // nothing to format, 400 otherwise.
  return standardize::StandardizePhone(type, text, out);
}
QZ_EXPORT int QZ_CALL QZStandardizeCustom(const char* text, char* out) {
  return standardize::StandardizeCustom(text, out), 0;
}

}  // extern "C"
