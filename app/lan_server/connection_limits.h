#pragma once

#include <QtGlobal>

#include <chrono>

namespace lan_server {

// What one device on the shop's network may ask of the LAN server. Anything
// beyond these is refused before it costs the till memory, a socket or time.
struct ConnectionLimits {
  // Request line and header fields of one request (and the trailer of a
  // chunked body).
  qint64 maxHeadBytes = 16 * 1024;
  // A request body, announced by Content-Length or summed over its chunks:
  // on the routes any phone may call (an order, a bill), on the routes of
  // the paired devices (a whole record, a receipt to print), and on every
  // other request.
  qint64 guestBodyBytes = 256 * 1024;
  qint64 deviceBodyBytes = 8 * 1024 * 1024;
  qint64 maxBodyBytes = 1024 * 1024;
  // A head must be complete this long after the connection became ready
  // for it (accepted, or the previous answer written); a body may pause
  // this long between two reads.
  std::chrono::milliseconds idleTimeout{15'000};
  // The server's answer may take this long, and a client that does not
  // read its answer may stall the write this long.
  std::chrono::milliseconds responseTimeout{120'000};
  // Open connections; further ones are closed as soon as they are accepted.
  int maxConnections = 256;
  // Open connections from one peer address: one device that opens many
  // must not lock out the others.
  int maxPeerConnections = 16;
  // How long accepting rests after the system refused a connection (out of
  // file descriptors, say) before it tries again.
  std::chrono::milliseconds acceptPause{1'000};
};

}  // namespace lan_server
