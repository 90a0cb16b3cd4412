#pragma once
// The phase-1 tax QR text: seller name, VAT registration number, invoice
// time, total with VAT and VAT total packed as tag-length-value fields and
// written in Base64. One instance for the process; ZatcaQrService sets its
// seller before every text it asks for.

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace zatca {

// A refused argument: name() is the argument's, what() the sentence.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string name, const std::string& message)
      : std::invalid_argument(message), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A call made before the state it needs.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class SimpleZatcaManager {
 public:
  static SimpleZatcaManager& instance();

  // Stores the trimmed name and the number. Throws ArgumentError
  // ("sellerName": "Seller name must not be empty."; "sellerTRN": "Invalid
  // VAT registration number. Must be 15 digits, starting and ending with
  // 3."); a refused call keeps what was stored before.
  void initialize(const QString& sellerName, const QString& sellerTrn);

  // The Base64 text of the five fields. Throws StateError before
  // initialize(), ArgumentError for a total or VAT that is negative or not
  // finite, or a VAT above the total.
  QString generateQrString(const QDateTime& invoiceDateTime, double totalWithVat, double vatTotal) const;

  const std::optional<QString>& sellerName() const { return sellerName_; }
  const std::optional<QString>& sellerTrn() const { return sellerTrn_; }

  // 15 ASCII digits, the first and the last a 3.
  static bool isValidTrn(const QString& trn);

  // Tests only: back to the state before any initialize().
  void resetForTesting();

 private:
  SimpleZatcaManager() = default;
  std::optional<QString> sellerName_;
  std::optional<QString> sellerTrn_;
};

}  // namespace zatca
