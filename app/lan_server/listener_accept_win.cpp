/*
 * Makes one Winsock accept, sorts a failure by its error code into an outcome kind, and otherwise
 * sets the new socket non-blocking and records its peer.
 */
#include <app/lan_server/listener_accept.h>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace lan_server {

AcceptOutcome acceptConnection(std::intptr_t listener) {
  AcceptOutcome out;
  sockaddr_storage peer{};
  int length = sizeof peer;
  const SOCKET s = ::accept(SOCKET(listener), reinterpret_cast<sockaddr*>(&peer), &length);
  if (s == INVALID_SOCKET) {
    // Read before any other Winsock call, which could replace it.
    const int error = ::WSAGetLastError();
    switch (error) {
      case WSAEWOULDBLOCK:
        out.kind = AcceptOutcome::NoneWaiting;
        return out;
      case WSAEINTR:
      case WSAECONNRESET:
        out.kind = AcceptOutcome::Dropped;
        return out;
      default:
        out.kind = AcceptOutcome::Failed;
        out.error = "Windows socket error " + std::to_string(error);
        return out;
    }
  }
  // For FIONBIO, nonzero turns non-blocking mode on.
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  out.kind = AcceptOutcome::Accepted;
  out.descriptor = std::intptr_t(s);
  // Zero-filled, so a peer that is not IPv4 gives an empty peerText, with peerIpv4 left 0.
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    out.peerIpv4 = ntohl(v4->sin_addr.s_addr);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  }
  out.peerText = text;
  return out;
}

}  // namespace lan_server
