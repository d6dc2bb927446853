/*
 * Reads the kernel's list of this namespace's UDP sockets and binds a plain socket to a port, so
 * tests can see what the window has bound and still holds unread, and can take a port before the
 * window does.
 */
#include "udp_sockets.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace talktest {

std::vector<UdpSocketRow> UdpSockets()
{
    std::vector<UdpSocketRow> rows;
    // Each row has local as hex "ADDR:PORT" and queues as hex "tx:rx"; for example, local
    // "0100007F:0CE9" gives port 0x0CE9, which is 3305.
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);  // header
    while (std::getline(udp, line)) {
        std::istringstream in(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode;
        in >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        const auto colon = local.find(':');
        const auto qcolon = queues.find(':');
        // A line without those colons, such as a blank last line, is skipped rather than making
        // stoi throw.
        if (colon == std::string::npos || qcolon == std::string::npos)
            continue;
        rows.push_back({std::stoi(local.substr(colon + 1), nullptr, 16),
                        std::stol(queues.substr(qcolon + 1), nullptr, 16), inode});
    }
    return rows;
}

int HoldUdpPort(int port)
{
    // The address is left zero, so the socket binds every address, and no reuse option is set, so
    // a bound port makes this bind fail.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace talktest
