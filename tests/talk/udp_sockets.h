// The UDP sockets of this network namespace as the kernel lists them, and a socket
// that holds a port the way another program would.
#pragma once

#include <string>
#include <vector>

namespace talktest {

struct UdpSocketRow {
    int localPort = 0;
    long waitingBytes = 0;  // received, not yet read
    std::string inode;
};
std::vector<UdpSocketRow> UdpSockets();  // from /proc/net/udp

// A socket bound to port on all addresses; -1 when the port is taken.
int HoldUdpPort(int port);

}  // namespace talktest
