// A TCP port for a test's own listener, below the system's range of ports for outgoing connections:
// a port from that range, free a moment ago, may be taken meanwhile as the local port of another
// test's connection (storescu, a peer), and the listener would then not open.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>

namespace testsupport {

// A port from 10000 up to the start of the outgoing range that can be bound on every address now;
// 0 when none was found.
inline int freeListeningPort() {
    int outgoingFrom = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> outgoingFrom;
    if (outgoingFrom <= 10001) outgoingFrom = 32768;
    std::mt19937 pick(static_cast<unsigned>(::getpid()) ^
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> ports(10000, outgoingFrom - 1);
    for (int tries = 0; tries < 200; ++tries) {
        const int port = ports(pick);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 0;
}

}  // namespace testsupport
