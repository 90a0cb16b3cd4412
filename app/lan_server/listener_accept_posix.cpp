/*
 * Makes one accept4 call and sorts the result into an AcceptOutcome: a descriptor with its peer's
 * address, or an errno mapped to the kind that steers the caller's next step.
 */
#include <app/lan_server/listener_accept.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstring>

namespace lan_server {

AcceptOutcome acceptConnection(std::intptr_t listener) {
  AcceptOutcome out;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // The flags apply as the descriptor is made, so no concurrent fork and exec can inherit it.
  const int fd =
      ::accept4(int(listener), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    switch (error) {
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      // Compiled only where the values differ, as duplicate case labels are an error.
      case EWOULDBLOCK:
#endif
        out.kind = AcceptOutcome::NoneWaiting;
        return out;
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
        out.kind = AcceptOutcome::Dropped;
        return out;
      default:
        out.kind = AcceptOutcome::Failed;
        out.error = std::strerror(error);
        return out;
    }
  }
  out.kind = AcceptOutcome::Accepted;
  out.descriptor = fd;
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    out.peerIpv4 = ntohl(v4->sin_addr.s_addr);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
  }
  out.peerText = text;
  return out;
}

}  // namespace lan_server
