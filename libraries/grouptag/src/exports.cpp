// The exported surface of libgrouptag: plain C functions over the library's process-wide tables.
// Nothing is thrown across them.
#include "grouptag.h"

#include "cluster_key.h"
#include "tables/scramble.h"

extern "C" {

QZ_EXPORT int QZ_CALL QZLoadSzClusterLibrary(const char* folder) {
  try {
    return grouptag::LoadClusterTables(folder);
  } catch (...) {
    // Only an exhausted heap gets here: keys are computed without the tables.
    grouptag::Tables().UnloadTables();
    return QZ_CLUSTER_NO_NOISE_TABLE;
  }
}

QZ_EXPORT int QZ_CALL QZGenSzClusterMatchCode(const char* text, char* out) {
  if (out != nullptr) grouptag::GenSzClusterMatchCode(text, out);
  return 0;
}

QZ_EXPORT int QZ_CALL QZMergeCrypt(const char* in, char* out) {
  if (in != nullptr && out != nullptr) tables::MergeCryptText(in, out);
  return 0;
}

QZ_EXPORT int QZ_CALL QZUnLoadSzClusterLibrary(void) { return grouptag::Tables().UnloadTables(); }

}  // extern "C"
