#pragma once
// A failure as a value: what kind of failure it is, the sentence the user
// reads, and the technical detail that only the log needs.
//
// A screen never learns a failure's kind by reading its text: it takes the
// kind from here and shows it in the user's language (ui::failureText),
// followed by the sentence.
//
//   throw core::Failure(core::FailureKind::Refused, QStringLiteral("Choose a COM port"));
//   ...
//   } catch (const core::Failure& f) {
//     status->setText(ui::failureText(f));
//   }

#include <QString>

#include <stdexcept>

namespace core {

enum class FailureKind {
  Refused,      // a rule refused the operation in the state it found
  Failed,       // the operation could not be done
  BadInput,     // input that cannot be taken as it is
  Unsupported,  // an operation this place does not offer
};

class Failure : public std::runtime_error {
 public:
  // `message` is a translation key or text the user reads; `detail` goes to
  // the log only.
  Failure(FailureKind kind, const QString& message, const QString& detail = {})
      : std::runtime_error(message.toStdString()), kind_(kind), message_(message), detail_(detail) {}

  FailureKind kind() const { return kind_; }
  const QString& message() const { return message_; }
  const QString& detail() const { return detail_; }

 private:
  FailureKind kind_;
  QString message_;
  QString detail_;
};

}  // namespace core
