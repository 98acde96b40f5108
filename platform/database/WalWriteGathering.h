// A SQLite file layer for a connection that commits many small transactions: it passes every
// call to the default layer, except that the frames a transaction appends to the write-ahead
// log, each normally its own pair of write calls, are gathered and written with one call.
//
// The gathered bytes reach the log file before anything can make them visible to another
// connection: before the shared-memory barrier that precedes publishing a commit, before any
// shared-memory or file lock changes, and before any read, sync, size query, truncation or
// close of the log. A crash before that point loses only a transaction that was never
// committed, as it would without this layer.
//
// With synchronous=NORMAL a commit is not synced; syncLog makes the commits of a connection
// durable, one log sync for every commit that came before it, shared by concurrent callers.
#pragma once

#include <optional>

#include "SqliteDb.h"

struct sqlite3;

namespace db {

// The layer's registered name, for sqlite3_open_v2; registered at the first call.
const char* walWriteGatheringVfs();

// Returns once every transaction the connection committed before the call is on stable storage
// (its write-ahead log synced). Callers that come while a sync runs wait for it, and the next
// sync covers all of them. Safe from any thread; the connection must stay open meanwhile.
std::optional<SqlError> syncLog(sqlite3* db);

// How many syncs syncLog made of the connection's log so far.
unsigned long long logSyncCount(sqlite3* db);

}  // namespace db
