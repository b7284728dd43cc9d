// The exported surface of libchange: plain C functions over the library's scheme store. Nothing
// is thrown across them; an allocation that fails is reported as a scheme not loaded.
#include "change.h"

#include "scheme_store.h"

extern "C" {

QZ_EXPORT int QZ_CALL QZAllocateMemory(int n) {
  try {
    change::Schemes().AllocateTableSlots(n);
  } catch (...) {
    change::Schemes().AllocateTableSlots(0);  // no room: every load is refused
  }
  return 0;
}

QZ_EXPORT int QZ_CALL QZLoadSchemeLibrary(const char* folder, const char* name) {
  try {
    return change::LoadScheme(folder, name);
  } catch (...) {
    return QZ_SCHEME_NOT_LOADED;
  }
}

QZ_EXPORT int QZ_CALL QZStandardizeScheme(const char* mode, const char* scheme, const char* text, char* out,
                                          int* count) {
  try {
    change::StandardizeScheme(mode, scheme, text, out, count);
  } catch (...) {
    // Only an exhausted heap gets here: leave the value unchanged.
    if (out != nullptr) out[0] = '\0';
    if (count != nullptr) *count = 0;
  }
  return 0;
}

QZ_EXPORT int QZ_CALL QZUnLoadSchemeLibraries(void) { return change::Schemes().UnloadTables(); }

}  // extern "C"
