#pragma once
// The statement of a supplier's ledger for a period, as an A4 PDF on the
// customers' statement page: the company heading, the supplier with its tax
// number, the period, the period's entries with their totals and the closing
// balance. Its texts are English, in the Roboto pair built into the
// program; the file is named after the supplier.

#include <app/customers/ledger_statement.h>
#include <app/purchasing/supplier_record.h>
#include <app/store/record.h>

#include <QString>

#include <optional>

namespace purchasing {

customers::StatementFacts supplierStatementFacts(const store::Record& supplier, const LedgerPeriod& period,
                                                 const std::optional<store::Record>& company);
// "<name>_Ledger.pdf" ("Supplier" for a record without a name), safe for any name.
QString supplierStatementFileName(const QString& supplierName);

}  // namespace purchasing
