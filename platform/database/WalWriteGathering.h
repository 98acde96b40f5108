// A SQLite file layer for a connection that commits many small transactions: it passes every
// call to the default layer, except that the frames a transaction appends to the write-ahead
// log, each normally its own pair of write calls, are gathered and written with one call.
//
// The gathered bytes reach the log file before anything can make them visible to another
// connection: before the shared-memory barrier that precedes publishing a commit, before any
// shared-memory or file lock changes, and before any read, sync, size query, truncation or
// close of the log. A crash before that point loses only a transaction that was never
// committed, as it would without this layer.
#pragma once

namespace db {

// The layer's registered name, for sqlite3_open_v2; registered at the first call.
const char* walWriteGatheringVfs();

}  // namespace db
