// Runs the Ferrolink storage service for the receiver benchmark until SIGINT or SIGTERM.
// Usage: ferrolink_bench_server <port> <aetitle> <folder>
// The callback does what a recorder does cheaply: counts the objects and their attribute bytes.
// On exit it prints "objects <n>" and the service's stop result.
#include "ferrolink.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<long> objects{0};
std::atomic<long> attributeBytes{0};
volatile std::sig_atomic_t stopRequested = 0;

int32_t countObject(const int32_t* status, const ReceivedFileNotice* notice)
{
    if (*status != FERROLINK_STATUS_STORED) return 0;
    long bytes = 0;
    for (const char* entry : notice->attributes->entry)
        if (entry) bytes += static_cast<long>(std::strlen(entry));
    attributeBytes += bytes;
    ++objects;
    return 0;
}

void onSignal(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <port> <aetitle> <folder>\n", argv[0]);
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const int32_t started = dicom_storescp_execute(std::atoi(argv[1]), argv[2], argv[3], countObject);
    if (started != FERROLINK_OK || !dicom_storescp_isrunning()) {
        std::fprintf(stderr, "service did not start (%d)\n", started);
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    while (!stopRequested) ::usleep(50 * 1000);
    const int32_t stopped = dicom_storescp_terminate();
    std::printf("objects %ld\nattribute-bytes %ld\nstop %d\n", objects.load(), attributeBytes.load(), stopped);
    return stopped == FERROLINK_OK ? 0 : 1;
}
