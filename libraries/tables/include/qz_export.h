/* Marks the exports of the toolkit's libraries. The calling-convention macro keeps the place of the
   platform's standard convention in the declarations; it has no meaning on x86-64 Linux. */
#ifndef QZ_EXPORT_H
#define QZ_EXPORT_H

#define QZ_CALL
#if defined(__GNUC__)
#define QZ_EXPORT __attribute__((visibility("default")))
#else
#define QZ_EXPORT
#endif

#endif
