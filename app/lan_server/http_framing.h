#pragma once
// Where HTTP/1.x messages begin and end on a connection, read from the bytes
// alone: just enough of each head (Content-Length, Transfer-Encoding,
// Connection, the method and the status) to know the size of what follows.
// The LAN server's guard runs these beside the HTTP server, in both
// directions, so it can refuse a request before its body is read and close
// a connection once the answer it asked to be the last one is written.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <vector>

namespace lan_server {

// A chunked body: chunk-size lines, data, the last chunk and its trailer.
class ChunkedBody {
 public:
  enum class Step { More, Done, Malformed, DataTooLarge, TrailerTooLarge };

  ChunkedBody(qint64 maxDataBytes, qint64 maxTrailerBytes)
      : maxData_(maxDataBytes), maxTrailer_(maxTrailerBytes) {}

  // Reads from data[pos] on and moves pos past what it read: to the end of
  // the body when it says Done, to the end of the data when it says More.
  Step feed(const char* data, qsizetype size, qsizetype& pos);

  // The data cap of the next body (each request may have its own).
  void setMaxData(qint64 maxDataBytes) { maxData_ = maxDataBytes; }

 private:
  enum class State { SizeLine, Data, DataEnd, Trailer };
  Step sizeLine();

  State state_ = State::SizeLine;
  qint64 maxData_;
  qint64 maxTrailer_;
  QByteArray line_;
  qint64 remaining_ = 0;
  qint64 dataBytes_ = 0;
  qint64 trailerBytes_ = 0;
};

// What the guard keeps of one request until its answer is written.
struct RequestInfo {
  bool isHead = false;      // HEAD: its answer carries no body
  bool wantsClose = false;  // the connection ends after its answer
};

// The largest body a request may carry, chosen from its method and target
// (the path with its query): a route that takes a whole record may take more
// than a guest's order. Without one, every body has the same cap.
using BodyCapRule = std::function<qint64(QByteArrayView method, QByteArrayView target)>;

// The requests arriving on one connection.
class RequestFraming {
 public:
  enum class Refusal { None, BadRequest, HeadTooLarge, BodyTooLarge };

  RequestFraming(qint64 maxHeadBytes, qint64 maxBodyBytes, BodyCapRule bodyCap = nullptr)
      : maxHead_(maxHeadBytes),
        maxBody_(maxBodyBytes),
        bodyCap_(std::move(bodyCap)),
        chunks_(maxBodyBytes, maxHeadBytes) {}

  // Reads what arrived; every request it completes is added to `completed`.
  // After a refusal the connection is not to be read any further.
  Refusal feed(const char* data, qsizetype size, std::vector<RequestInfo>& completed);

  // No byte of a next request has arrived.
  bool betweenRequests() const { return state_ == State::Head && head_.isEmpty(); }
  bool inHead() const { return state_ == State::Head && !head_.isEmpty(); }
  bool inBody() const { return state_ != State::Head; }

 private:
  enum class State { Head, Body, Chunked };
  Refusal headEnded(std::vector<RequestInfo>& completed);

  qint64 maxHead_;
  qint64 maxBody_;
  BodyCapRule bodyCap_;
  State state_ = State::Head;
  QByteArray head_;
  RequestInfo current_;
  qint64 remaining_ = 0;
  ChunkedBody chunks_;
};

// The answers the server writes on one connection, matched to the requests
// in order.
class ResponseFraming {
 public:
  struct Step {
    qsizetype consumed = 0;
    bool forward = true;     // false: bytes the client must not get
    bool completed = false;  // an answer ended with the last consumed byte
    bool closes = false;     // ... and it ends the connection
    bool headBody = false;   // a HEAD answer's head ended (see endTurn)
  };

  // `request` is the request the next answer is for (null when the server
  // answers more than it was asked).
  Step feed(const char* data, qsizetype size, const RequestInfo* request);

  // Qt 6.4's responder writes the body of an answer to HEAD too, in the same
  // call as its head. The guard keeps such a body from the client; it ends
  // the answer when that call is over, with or without a body.
  Step endTurn();

  // Between two answers: an own answer of the guard may be written now.
  bool atBoundary() const { return state_ == State::Head && head_.isEmpty(); }
  // The server's bytes could not be read as answers: where one ends is no
  // longer known.
  bool lost() const { return state_ == State::Lost; }

 private:
  enum class State { Head, Body, HeadBody, Chunked, UntilClose, Lost };
  Step headEnded(Step step, const RequestInfo* request);

  State state_ = State::Head;
  QByteArray head_;
  qint64 remaining_ = 0;
  bool closes_ = false;
  ChunkedBody chunks_{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
};

}  // namespace lan_server
