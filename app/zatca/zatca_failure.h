#pragma once
// The failures of onboarding and of the gateway calls: what() is the
// sentence the user sees and the order keeps; it never holds a key, a
// secret, a one-time password or a token.

#include <QString>

#include <stdexcept>

namespace zatca {

enum class FailureKind {
  validation,  // bad input: nothing was made or sent
  state,       // a missing precondition or the gateway's refusal
  transport,   // no answer: no connection, a time-out, a refused TLS session
};

class ZatcaFailure : public std::runtime_error {
 public:
  ZatcaFailure(FailureKind kind, const QString& message)
      : std::runtime_error(message.toStdString()), kind_(kind) {}
  FailureKind kind() const { return kind_; }
  QString message() const { return QString::fromStdString(what()); }

 private:
  FailureKind kind_;
};

}  // namespace zatca
