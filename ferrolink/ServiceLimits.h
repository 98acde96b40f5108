// The time and connection limits of the storage service (defaults as shipped; tests shorten them).
#pragma once

#include <chrono>
#include <cstddef>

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
};

#if defined(__GNUC__)
#define FERROLINK_INTERNAL_API __attribute__((visibility("default")))
#else
#define FERROLINK_INTERNAL_API
#endif

// The limits that the next start of the service uses.
FERROLINK_INTERNAL_API void setServiceLimits(const ServiceLimits& limits);
FERROLINK_INTERNAL_API ServiceLimits serviceLimits();

}  // namespace ferrolink
