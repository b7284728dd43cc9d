/* libgrouptag: cluster keys, under which the variant forms of one value fall together
   (SMITH and SMYTHE, ANDERSON and ANDERSEN), so that a list sorted by key shows them side by side.

   Load the two tables once with QZLoadSzClusterLibrary, compute any number of keys, unload once.
   Without loaded tables the keys are still computed: no word is a noise word and nothing is
   replaced. Texts are 8-bit Windows-1252, NUL-terminated; inputs are only read. The library is
   not thread-safe: one thread loads, computes and unloads. */
#ifndef GROUPTAG_H
#define GROUPTAG_H

#include "qz_export.h"

/* The table files, in the folder passed to QZLoadSzClusterLibrary. */
#define QZ_CLUSTER_NOISE_TABLE "GrpKB1.DAT"       /* noise words that keys drop */
#define QZ_CLUSTER_REPLACE_TABLE "GrpKB2.DAT"     /* word replacements */
/* QZLoadSzClusterLibrary's failure results. */
#define QZ_CLUSTER_NO_NOISE_TABLE (-100)
#define QZ_CLUSTER_NO_REPLACE_TABLE (-105)
/* A cluster key: 15 characters and the terminator. */
#define QZ_CLUSTER_KEY_SIZE 16

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the two tables from `folder` (a path ending in '/', to which the file names are
   appended). Tables loaded before are unloaded first. Returns 0; QZ_CLUSTER_NO_NOISE_TABLE when
   the noise-word table cannot be opened (or the folder is empty or NULL; nothing is loaded);
   QZ_CLUSTER_NO_REPLACE_TABLE when the replacement table cannot be opened (the noise words stay
   loaded until the unload). An empty table file counts as loaded. */
QZ_EXPORT int QZ_CALL QZLoadSzClusterLibrary(const char* folder);

/* Writes the cluster key of `text` to `out`: exactly QZ_CLUSTER_KEY_SIZE (16) bytes, 15
   characters and the terminator, not scrambled. "$$$$$$$$$$$$$$$" for a NULL, empty or
   all-blank text; "ZZZZZZZZZZZZZZZ" when nothing is left after punctuation is removed; 15 blanks
   when every word is a noise word. Only the first 254 characters of text are read. A NULL out
   writes nothing. Returns 0. */
QZ_EXPORT int QZ_CALL QZGenSzClusterMatchCode(const char* text, char* out);

/* Writes `in` through the tables' character-pair scrambler to `out`: exactly strlen(in) + 1
   bytes (out may be in). Applying it twice restores the text. NULL in or out writes nothing.
   Returns 0. */
QZ_EXPORT int QZ_CALL QZMergeCrypt(const char* in, char* out);

/* Frees the loaded tables. Returns 0. */
QZ_EXPORT int QZ_CALL QZUnLoadSzClusterLibrary(void);

#ifdef __cplusplus
}
#endif

#endif
