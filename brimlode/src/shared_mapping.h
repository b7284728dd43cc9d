// A SQLite VFS over the system's default one that maps each database file once for the whole
// process, for as long as any connection has the file open.
//
// SQLite's own VFS maps the file for each connection, and every connection that begins a read
// after another connection's commit drops its whole mapping and maps the file again. With every
// conversation a thread of one process, each such remap stops every thread of the process for the
// change of its page tables, and with writers committing thousands of times a second, walkers and
// writers spend their time remapping. Here the mapping stays: the pages a connection is handed
// are read-only views of the file that its writes (all made with write calls, by any connection)
// keep current, and a page is handed out only where the file is known to reach. The file's size is
// taken afresh as a read of a database in write-ahead-log mode begins (at most once a
// millisecond), and when SQLite says the file may have changed, so that a file cut short by another program is not read past its new
// end (a page of the mapping there cannot be touched); a cut while a read is under way can still
// end the process, as it does on SQLite's own mapping.
//
// Everything else (reads, writes, locks, the log's shared memory) is the default VFS's own, so a
// connection through this VFS works beside connections through the default one, in this process
// or another.
#pragma once

#include <cstdint>

struct sqlite3_file;

namespace brimlode {

// The VFS's name for sqlite3_open_v2, registered on the first call (not as the default);
// nullptr when it could not be, and then connections use the default VFS.
const char* SharedMappingVfs();

// The number of frames in the write-ahead log of the database file `file` (a connection's, opened
// through this VFS), from the log's index in shared memory as the last commit of any process left
// it; 0 when the connection has not mapped that index (or the file is not one of this VFS's).
// Safe from any thread while the connection stays open.
uint32_t LoggedFrames(sqlite3_file* file);

}  // namespace brimlode
