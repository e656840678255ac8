#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct sockaddr;

// Who owns the other end of a TCP connection made on this machine. Every local user can reach
// 127.0.0.1, so the address alone does not say whose program is talking. The kernel's socket
// tables (/proc/net/tcp and /proc/net/tcp6) do: the peer's socket is the one whose local
// address is the connection's peer address and whose remote address is the connection's own.
class PeerOwner {
public:
    // The user owning the peer's socket of the connected socket, or nothing when that cannot be
    // told: the peer is not a socket of this machine, it was closed already (a closed socket
    // keeps no owner), or the tables cannot be read.
    static std::optional<uid_t> ofPeer(int socket);

    // How a table names an address and port: "0100007F:9C4A" in tcp, the IPv6 form (an IPv4
    // address mapped into IPv6) in tcp6. Empty for an address of another family.
    static std::string tableKey(const sockaddr* address, bool ipv6Table);

    // The owner of the socket whose local end is `local` and remote end `remote` (keys as above)
    // in the text of one table; nothing when no such socket with an owner is listed.
    static std::optional<uid_t> findInTable(std::string_view table, std::string_view local, std::string_view remote);
};
