#pragma once
// One accept on a listening socket, done by the guard itself rather than by
// Qt: Qt's socket engine keeps the first error it ever saw (the "would
// block" that ends an ordinary round of accepts), so a later "out of file
// descriptors" reads to it as a temporary error, and it retries at once for
// as long as the connection waits in the backlog.

#include <cstdint>
#include <string>

namespace lan_server {

struct AcceptOutcome {
  enum Kind {
    Accepted,     // `descriptor` is the new connection, non-blocking
    NoneWaiting,  // the round is over
    Dropped,      // the client went before it was accepted: try the next
    Failed,       // the system refused (descriptors, memory): rest before retrying
  } kind = NoneWaiting;
  std::intptr_t descriptor = -1;
  // The peer's IPv4 address in host order (0 for another family).
  std::uint32_t peerIpv4 = 0;
  std::string peerText;  // the peer's address as text
  std::string error;     // Failed: the system's words
};

AcceptOutcome acceptConnection(std::intptr_t listener);

}  // namespace lan_server
