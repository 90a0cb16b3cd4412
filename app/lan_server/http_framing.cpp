/*
 * Tracks where HTTP/1.x messages end in both directions of a connection while bytes arrive in
 * pieces of any size. Both directions gather a head with readHead, split it with splitHead and
 * take its length fields through readFraming; the result picks the next state: a counted body, a
 * chunked body, or the next head. Request bytes are only measured, and each finished request is
 * reported to the caller. The response side handles one phase per call, so its caller has to feed
 * the rest again from `consumed`.
 */
#include <app/lan_server/http_framing.h>

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstring>

namespace lan_server {

namespace {

enum class HeadRead { More, Ended, TooLarge };

// Adds bytes to `head` up to and including the empty line that ends it, never
// holding more than `limit` bytes. Requests may be preceded by empty lines,
// which are dropped.
HeadRead readHead(QByteArray& head, qint64 limit, bool dropLeadingEmptyLines, const char* data,
                  qsizetype size, qsizetype& pos) {
  while (pos < size) {
    // Only a still empty head drops line ends, so the empty line that closes a head is kept.
    // Dropped bytes do not count towards `limit`.
    if (head.isEmpty() && dropLeadingEmptyLines) {
      while (pos < size && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
      if (pos == size) return HeadRead::More;
    }
    const auto* newline = static_cast<const char*>(std::memchr(data + pos, '\n', size_t(size - pos)));
    const qsizetype lineEnd = newline ? qsizetype(newline - data) + 1 : size;
    // The line is measured before it is copied. With a limit of 10 and 8 bytes held, a piece of 3
    // bytes gives TooLarge and `head` stays at 8.
    const qsizetype room = qsizetype(limit) - head.size();
    if (lineEnd - pos > room) return HeadRead::TooLarge;
    head.append(data + pos, lineEnd - pos);
    pos = lineEnd;
    // The test runs on the gathered head, not on the new bytes, so an ending split between two
    // calls ("\r" first, then "\n") is still seen.
    if (newline && (head.endsWith("\n\n") || head.endsWith("\n\r\n"))) return HeadRead::Ended;
  }
  return HeadRead::More;
}

bool isTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the terminating NUL of its string, so without the first test a NUL byte
  // would pass as a token character.
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(QByteArrayView s) { return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar); }

QByteArrayView trimmed(QByteArrayView s) {
  while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t')) s = s.sliced(1);
  while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t')) s.chop(1);
  return s;
}

// A head split into its first line and its fields. False when a line is not
// of the form HTTP allows: a bare CR or NUL, a folded continuation line, a
// field without a name.
struct Head {
  // Views into the text given to splitHead, which must outlive this object. Both headEnded methods
  // keep that text in a local declared before the Head.
  QByteArrayView firstLine;
  QList<std::pair<QByteArrayView, QByteArrayView>> fields;
};

bool splitHead(const QByteArray& text, Head& out) {
  QByteArrayView rest(text);
  bool first = true;
  while (!rest.isEmpty()) {
    // The text has to end with a newline, as it does after HeadRead::Ended; without one indexOf
    // gives -1 and the line below has no valid length.
    const qsizetype newline = rest.indexOf('\n');
    QByteArrayView line = rest.first(newline);
    rest = rest.sliced(newline + 1);
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) break;  // the empty line that ends the head
    if (line.contains('\r') || line.contains('\0')) return false;
    if (first) {
      out.firstLine = line;
      first = false;
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') return false;
    const qsizetype colon = line.indexOf(':');
    // A space is no token character, so "Content-Length : 5" is refused here rather than read as a
    // field of another name.
    if (colon <= 0 || !isToken(line.first(colon))) return false;
    out.fields.append({line.first(colon), trimmed(line.sliced(colon + 1))});
  }
  // Still `first` means that no start line was found, so such a head is refused.
  return !first;
}

bool sameName(QByteArrayView a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Content-Length as a number; values too long to matter are the largest one.
bool parseLength(QByteArrayView value, qint64& out) {
  if (value.isEmpty() ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = 0;
  for (char c : value) {
    // Tested before multiplying, so the sum below cannot overflow: a value of twenty nines stops
    // here and becomes the largest qint64, which a body cap below that then refuses.
    if (out > (std::numeric_limits<qint64>::max() - 9) / 10) {
      out = std::numeric_limits<qint64>::max();
      return true;
    }
    out = out * 10 + (c - '0');
  }
  return true;
}

// Looks through a comma-separated list: "keep-alive, Close" contains "close", as case and the
// blanks around each part are ignored.
bool hasConnectionToken(QByteArrayView value, const char* token) {
  while (!value.isEmpty()) {
    const qsizetype comma = value.indexOf(',');
    const QByteArrayView part = comma < 0 ? value : value.first(comma);
    if (sameName(trimmed(part), token)) return true;
    value = comma < 0 ? QByteArrayView() : value.sliced(comma + 1);
  }
  return false;
}

struct Framing {
  bool chunked = false;
  bool hasLength = false;
  qint64 length = 0;
  bool close = false;
  bool keepAlive = false;
};

// The framing fields of a head. False on a message whose length cannot be
// told for sure: two lengths, a length beside chunks, a transfer coding other
// than chunked. Such a message is a way to make two readers of one stream
// disagree on where the next message starts.
bool readFraming(const Head& head, Framing& out) {
  bool hasEncoding = false;
  for (const auto& [name, value] : head.fields) {
    if (sameName(name, "Content-Length")) {
      if (out.hasLength || !parseLength(value, out.length)) return false;
      out.hasLength = true;
    } else if (sameName(name, "Transfer-Encoding")) {
      // The whole value has to be "chunked", so "gzip, chunked" is refused, and so is a second
      // Transfer-Encoding field.
      if (hasEncoding || !sameName(value, "chunked")) return false;
      hasEncoding = true;
      out.chunked = true;
    } else if (sameName(name, "Connection")) {
      // Connection may occur in several fields; a token found in one of them is kept when a later
      // field lacks it.
      out.close = out.close || hasConnectionToken(value, "close");
      out.keepAlive = out.keepAlive || hasConnectionToken(value, "keep-alive");
    }
  }
  return !(hasEncoding && out.hasLength);
}

}  // namespace

// Walks the states for a body such as "5\r\nhello\r\n0\r\n\r\n": the size line gives 5, five data
// bytes are counted off, their line end leads back to a size line, and size 0 leads to the
// trailer, whose empty line ends the body. Line pieces wait in line_ between calls.
ChunkedBody::Step ChunkedBody::feed(const char* data, qsizetype size, qsizetype& pos) {
  while (pos < size) {
    switch (state_) {
      case State::SizeLine:
      case State::Trailer: {
        const auto* newline = static_cast<const char*>(std::memchr(data + pos, '\n', size_t(size - pos)));
        const qsizetype end = newline ? qsizetype(newline - data) + 1 : size;
        if (state_ == State::Trailer) {
          // Counted before the piece is stored, and over all trailer lines together, so many short
          // lines meet the same limit as one long line.
          trailerBytes_ += end - pos;
          if (trailerBytes_ > maxTrailer_) return Step::TrailerTooLarge;
        } else if (line_.size() + (end - pos) > 1024) {
          return Step::Malformed;  // no chunk size needs a line this long
        }
        line_.append(data + pos, end - pos);
        pos = end;
        if (!newline) break;
        if (state_ == State::SizeLine) {
          const Step step = sizeLine();
          if (step != Step::More) return step;
        } else {
          const bool emptyLine = line_ == "\n" || line_ == "\r\n";
          line_.clear();
          // Resetting the whole object readies it for the next body and keeps the limits. `pos`
          // then stands on the first byte after this body, which may belong to the next message.
          if (emptyLine) {
            *this = ChunkedBody(maxData_, maxTrailer_);
            return Step::Done;
          }
        }
        break;
      }
      case State::Data: {
        const qsizetype take = qsizetype(std::min<qint64>(remaining_, size - pos));
        pos += take;
        remaining_ -= take;
        if (remaining_ == 0) state_ = State::DataEnd;
        break;
      }
      case State::DataEnd:
        // The CRLF after the data; a bare LF is taken too.
        if (data[pos] == '\r' && line_.isEmpty()) {
          line_ = "\r";
          ++pos;
        } else if (data[pos] == '\n') {
          line_.clear();
          ++pos;
          state_ = State::SizeLine;
        } else {
          return Step::Malformed;
        }
        break;
    }
  }
  return Step::More;
}

ChunkedBody::Step ChunkedBody::sizeLine() {
  QByteArrayView line(line_);
  // feed calls this with a complete line, so at least the LF is there to chop. "1a;x=y\r\n" loses
  // its line end and its extension, and "1a" gives 26.
  line.chop(line.endsWith("\r\n") ? 2 : 1);
  const qsizetype extension = line.indexOf(';');
  if (extension >= 0) line = line.first(extension);
  line = trimmed(line);
  if (line.isEmpty()) return Step::Malformed;
  qint64 chunk = 0;
  for (char c : line) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return Step::Malformed;
    // Above this bound another hex digit would overflow. At the bound, times 16 plus 15 is exactly
    // the largest qint64.
    if (chunk > (std::numeric_limits<qint64>::max() >> 4)) return Step::DataTooLarge;
    chunk = chunk * 16 + digit;
  }
  // Compared with what is left of the cap, so the sum cannot overflow: with a cap of 10 and 6
  // bytes announced, a chunk of 5 is refused because 5 > 4.
  line_.clear();
  // Refused when it is announced, before its data is read.
  if (chunk > maxData_ - dataBytes_) return Step::DataTooLarge;
  dataBytes_ += chunk;
  if (chunk == 0) {
    state_ = State::Trailer;
  } else {
    remaining_ = chunk;
    state_ = State::Data;
  }
  return Step::More;
}

// Loops because one read may hold the end of one request and several more; each is appended in
// order of arrival. A refusal returns at once, but requests completed earlier in the same call
// stay in `completed`.
RequestFraming::Refusal RequestFraming::feed(const char* data, qsizetype size,
                                             std::vector<RequestInfo>& completed) {
  qsizetype pos = 0;
  while (pos < size) {
    switch (state_) {
      case State::Head: {
        const HeadRead read = readHead(head_, maxHead_, true, data, size, pos);
        if (read == HeadRead::TooLarge) return Refusal::HeadTooLarge;
        if (read == HeadRead::Ended) {
          const Refusal refusal = headEnded(completed);
          if (refusal != Refusal::None) return refusal;
        }
        break;
      }
      case State::Body: {
        const qsizetype take = qsizetype(std::min<qint64>(remaining_, size - pos));
        pos += take;
        remaining_ -= take;
        // A body of 5 bytes arriving as 3 and 2 leaves 2, then 0, and is reported with the second
        // piece. headEnded never enters this state with 0 left.
        if (remaining_ == 0) {
          completed.push_back(current_);
          state_ = State::Head;
        }
        break;
      }
      case State::Chunked:
        switch (chunks_.feed(data, size, pos)) {
          case ChunkedBody::Step::More:
            break;
          case ChunkedBody::Step::Done:
            completed.push_back(current_);
            state_ = State::Head;
            break;
          case ChunkedBody::Step::Malformed:
            return Refusal::BadRequest;
          case ChunkedBody::Step::DataTooLarge:
            return Refusal::BodyTooLarge;
          case ChunkedBody::Step::TrailerTooLarge:
            return Refusal::HeadTooLarge;
        }
        break;
    }
  }
  return Refusal::None;
}

RequestFraming::Refusal RequestFraming::headEnded(std::vector<RequestInfo>& completed) {
  // Takes the text out and leaves head_ empty, so the next request starts afresh and
  // betweenRequests() can be true again.
  const QByteArray text = std::exchange(head_, QByteArray());
  Head head;
  Framing framing;
  if (!splitHead(text, head) || !readFraming(head, framing)) return Refusal::BadRequest;
  const QList<QByteArray> words = head.firstLine.toByteArray().split(' ');
  // Exactly three words: a target with a blank in it, or two blanks in a row, gives more than
  // three and is refused.
  if (words.size() != 3 || !isToken(words[0]) || words[1].isEmpty()) return Refusal::BadRequest;
  const bool http11 = words[2] == "HTTP/1.1";
  if (!http11 && words[2] != "HTTP/1.0") return Refusal::BadRequest;

  current_ = RequestInfo{};
  current_.isHead = words[0] == "HEAD";
  // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 closes it unless told
  // "keep-alive".
  current_.wantsClose = framing.close || (!http11 && !framing.keepAlive);
  const qint64 cap = bodyCap_ ? bodyCap_(words[0], words[1]) : maxBody_;
  if (framing.chunked) {
    // Set before the first body byte is fed, as the cap may differ from that of the previous
    // request.
    chunks_.setMaxData(cap);
    state_ = State::Chunked;
  } else if (framing.hasLength && framing.length > 0) {
    // Refused from the head alone. A length equal to the cap is still taken.
    if (framing.length > cap) return Refusal::BodyTooLarge;
    remaining_ = framing.length;
    state_ = State::Body;
  } else {
    // Without a body, or with length 0, the request is complete now and the state stays at Head.
    completed.push_back(current_);
  }
  return Refusal::None;
}

ResponseFraming::Step ResponseFraming::feed(const char* data, qsizetype size, const RequestInfo* request) {
  Step step;
  qsizetype pos = 0;
  switch (state_) {
    case State::Head: {
      // The server's own heads; the bound only keeps a fault from growing it.
      const HeadRead read = readHead(head_, 1024 * 1024, false, data, size, pos);
      step.consumed = pos;
      if (read == HeadRead::TooLarge) {
        // After this no answer boundary can be told any more: the rest is consumed and no answer
        // is reported as completed.
        state_ = State::Lost;
        step.consumed = size;
      } else if (read == HeadRead::Ended) {
        step = headEnded(step, request);
      }
      return step;
    }
    case State::Body:
    case State::HeadBody: {
      const qsizetype take = qsizetype(std::min<qint64>(remaining_, size));
      step.consumed = take;
      // The body of an answer to HEAD is counted like another body but marked as not to be
      // forwarded.
      step.forward = state_ == State::Body;
      remaining_ -= take;
      if (remaining_ == 0) {
        state_ = State::Head;
        step.completed = true;
        step.closes = closes_;
      }
      return step;
    }
    case State::Chunked:
      switch (chunks_.feed(data, size, pos)) {
        case ChunkedBody::Step::More:
          break;
        case ChunkedBody::Step::Done:
          state_ = State::Head;
          step.completed = true;
          step.closes = closes_;
          break;
        default:
          state_ = State::Lost;
          pos = size;
          break;
      }
      step.consumed = pos;
      return step;
    case State::UntilClose:
    case State::Lost:
      step.consumed = size;
      return step;
  }
  return step;
}

ResponseFraming::Step ResponseFraming::headEnded(Step step, const RequestInfo* request) {
  const QByteArray text = std::exchange(head_, QByteArray());
  Head head;
  Framing framing;
  // In "HTTP/1.1 200 OK" the blank is at index 8 and the status at 9 to 11, hence at least 12
  // characters.
  const bool statusLine = splitHead(text, head) && head.firstLine.startsWith("HTTP/1.") &&
                          head.firstLine.size() >= 12 && head.firstLine[8] == ' ';
  bool numeric = false;
  const int status = statusLine ? head.firstLine.sliced(9, 3).toInt(&numeric) : 0;
  // After 101 the connection speaks another protocol, so its bytes cannot be followed as answers.
  // This has to come before the test for interim answers, which 101 would also pass.
  if (!numeric || !readFraming(head, framing) || status == 101) {
    state_ = State::Lost;
    return step;
  }
  if (status < 200) return step;  // an interim answer: the real one follows
  // Kept until the body ends, as the step that completes the answer may come in a later call.
  closes_ = framing.close;
  const auto complete = [&] {
    step.completed = true;
    step.closes = closes_;
    return step;
  };
  if (request && request->isHead) {
    if (!framing.hasLength || framing.length == 0) return complete();
    remaining_ = framing.length;
    state_ = State::HeadBody;
    step.headBody = true;
    return step;
  }
  // These two carry no body whatever their length fields say; waiting for one would swallow the
  // next answer.
  if (status == 204 || status == 304) return complete();
  if (framing.chunked) {
    state_ = State::Chunked;
  } else if (framing.hasLength) {
    if (framing.length == 0) return complete();
    remaining_ = framing.length;
    state_ = State::Body;
  } else {
    state_ = State::UntilClose;  // the server ends this answer by closing
  }
  return step;
}

ResponseFraming::Step ResponseFraming::endTurn() {
  Step step;
  // If the whole body was already consumed, feed has reported the completion and the state is
  // Head, so nothing is reported twice.
  if (state_ != State::HeadBody) return step;
  state_ = State::Head;
  step.completed = true;
  step.closes = closes_;
  return step;
}

}  // namespace lan_server
