/*
 * Finds the owner of a local TCP peer by reading the kernel's tables as text. The socket's own and
 * peer addresses are turned into the tables' hexadecimal key form. The line whose local and remote
 * keys are the peer's address and ours, in that order, gives the uid. ofPeer reads /proc/net/tcp
 * and then /proc/net/tcp6, builds keys for each with tableKey and hands them to findInTable. The
 * helpers split lines into fields, compare keys and parse decimal numbers.
 */
#include "audio/PeerOwner.h"

#include "audio/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Fields of a table line: "sl local remote st tx:rx tr:when retrnsmt uid timeout inode ...".
constexpr std::size_t LocalField = 1;
constexpr std::size_t RemoteField = 2;
constexpr std::size_t UidField = 7;
constexpr std::size_t InodeField = 9;

std::string hexWord(std::uint32_t word)
{
    char text[9];
    // Eight uppercase hexadecimal digits, the width the tables use per word.
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

// The kernel prints each 32-bit word of an address as it lies in memory, read as a host number.
std::string addressWords(const void* bytes, std::size_t count)
{
    std::string key;
    for (std::size_t at = 0; at < count; at += 4) {
        std::uint32_t word;
        std::memcpy(&word, static_cast<const unsigned char*>(bytes) + at, sizeof word);
        key += hexWord(word);
    }
    return key;
}

std::string withPort(std::string address, std::uint16_t networkPort)
{
    char port[6];
    // The port is printed as a host number in four hex digits, so port 40010 gives :9C4A. The
    // buffer holds exactly five characters and the terminator.
    std::snprintf(port, sizeof port, ":%04X", unsigned(ntohs(networkPort)));
    return address + port;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        // Runs of spaces, including the padding before the slot number, separate fields and yield
        // no empty ones.
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        result.push_back(line.substr(start, end - start));
        at = end;
    }
    return result;
}

bool sameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Hex digits match whatever their case.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

template <typename Number> std::optional<Number> number(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be a decimal number. Trailing text, a sign the type refuses, or
    // overflow gives nothing.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string readTable(const char* path)
{
    std::string text;
    // An unreadable table yields empty text, which matches no line.
    const UniqueFd file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file.isValid())
        return text;
    std::array<char, 16384> chunk;
    for (;;) {
        const ssize_t got = read(file.get(), chunk.data(), chunk.size());
        // An interrupted read is retried. Any other error or end of file stops reading and keeps
        // what was read.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(chunk.data(), std::size_t(got));
    }
    return text;
}

} // namespace

std::string PeerOwner::tableKey(const sockaddr* address, bool ipv6Table)
{
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (!ipv6Table)
            return withPort(addressWords(&v4->sin_addr, 4), v4->sin_port);
        // An IPv6 socket reaching an IPv4 address: ::ffff:a.b.c.d.
        std::array<unsigned char, 16> mapped{};
        // Bytes 10 and 11 are 0xFF and bytes 12 to 15 hold the IPv4 address, the mapped form a
        // dual-stack socket shows in tcp6.
        mapped[10] = mapped[11] = 0xFF;
        std::memcpy(mapped.data() + 12, &v4->sin_addr, 4);
        return withPort(addressWords(mapped.data(), mapped.size()), v4->sin_port);
    }
    if (address->sa_family == AF_INET6 && ipv6Table) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return withPort(addressWords(&v6->sin6_addr, 16), v6->sin6_port);
    }
    // An IPv6 address has no key in tcp. The empty key then makes findInTable give nothing.
    return {};
}

std::optional<uid_t> PeerOwner::findInTable(std::string_view table, std::string_view local, std::string_view remote)
{
    if (local.empty() || remote.empty())
        return std::nullopt;
    while (!table.empty()) {
        const std::size_t end = std::min(table.find('\n'), table.size());
        const std::vector<std::string_view> line = fields(table.substr(0, end));
        table.remove_prefix(std::min(end + 1, table.size()));
        // Lines with too few fields, or with other endpoints, are skipped.
        if (line.size() <= InodeField || !sameKey(line[LocalField], local) || !sameKey(line[RemoteField], remote))
            continue;
        // A socket that has been closed (waiting out its last packets) is listed with inode 0
        // and no owner.
        const std::optional<unsigned long> inode = number<unsigned long>(line[InodeField]);
        // The first matching line decides; a closed socket's line ends the search without an
        // owner.
        if (!inode || *inode == 0)
            return std::nullopt;
        return number<uid_t>(line[UidField]);
    }
    return std::nullopt;
}

std::optional<uid_t> PeerOwner::ofPeer(int socket)
{
    sockaddr_storage own{}, peer{};
    socklen_t ownLength = sizeof own, peerLength = sizeof peer;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return std::nullopt;
    const auto* ownAddress = reinterpret_cast<const sockaddr*>(&own);
    const auto* peerAddress = reinterpret_cast<const sockaddr*>(&peer);
    // tcp is read first. An IPv4 connection of a dual-stack socket is found only in tcp6, under
    // mapped keys.
    for (const bool ipv6 : {false, true}) {
        const std::string table = readTable(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
        // Keys are swapped: in the peer's line, its local end is our peer address and its remote
        // end is our own address.
        const std::optional<uid_t> owner = findInTable(table, tableKey(peerAddress, ipv6), tableKey(ownAddress, ipv6));
        if (owner)
            return owner;
    }
    return std::nullopt;
}
