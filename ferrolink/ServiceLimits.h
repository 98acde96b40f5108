// The time, connection and disk limits of the storage service (defaults as shipped; tests shorten them).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ferrolink {

struct ServiceLimits {
    // A connected peer has this long to send its whole association request.
    std::chrono::milliseconds requestTime{5000};
    // An association on which nothing arrives for this long is aborted; a write that cannot
    // go on for this long fails.
    std::chrono::milliseconds idleTime{30000};
    // Connections served at once. When all are taken, a new one takes the place of the one that
    // has waited longest for its peer (at least evictAfter); when none has, it is closed.
    std::size_t maxConnections = 64;
    std::chrono::milliseconds evictAfter{1000};
    // A command larger than this, by the bytes that come or by a length it declares, aborts its
    // association (a command is a few hundred bytes; DCMTK holds one in memory as it comes).
    std::size_t largestCommand = 64 * 1024;
    // An object larger than this is refused as it arrives, and so is one that would leave less
    // than freeSpaceReserve free on the receive folder's file system or on that of any folder in
    // reserveAlsoOn (the database's).
    std::uint64_t largestObject = std::uint64_t{4} << 30;
    std::uint64_t freeSpaceReserve = std::uint64_t{1} << 30;
    std::vector<std::string> reserveAlsoOn;
    // How long a stop waits for the objects being stored before it gives up (the port is closed
    // all the same).
    std::chrono::milliseconds stopWait{120000};
};

#if defined(__GNUC__)
#define FERROLINK_INTERNAL_API __attribute__((visibility("default")))
#else
#define FERROLINK_INTERNAL_API
#endif

// The limits that the next start of the service uses.
FERROLINK_INTERNAL_API void setServiceLimits(const ServiceLimits& limits);
FERROLINK_INTERNAL_API ServiceLimits serviceLimits();

// The receive folder the host took into use, for the next start only: the mark it carries (empty:
// none was taken into use) and the top of the disk it was on then (see FolderMark). A start without
// one takes the folder at its path into use itself: made when its parent is there, and marked
// unless it carries a mark.
struct FolderInUse {
    std::string mark;
    std::string diskTop;
};
FERROLINK_INTERNAL_API void setFolderInUse(const FolderInUse& folder);

// Whether an object of the last run is still being stored (its stop gave up waiting): the next
// start is refused until it is answered.
FERROLINK_INTERNAL_API bool storingObjects();

}  // namespace ferrolink
