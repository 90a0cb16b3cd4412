#include <app/zatca/ubl_names.h>
#include <app/zatca/xml_util.h>
#include <app/zatca/zatca_phase2_service.h>
#include <tests/support/einvoice_authority.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/xml_oracle.h>

#include <QCryptographicHash>

#include <cmath>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace zatca;
using test_support::ParsedXml;

QString saleText(qint64 icv = 1) {
  const auto invoice =
      test_support::simplifiedInvoice({test_support::line(QStringLiteral("Tea"), 2, 20, 15)}, 3, 23);
  return writeDocument(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), icv));
}

QString creditNoteText() {
  return writeDocument(
      XmlUtil::generateZATCAXml(test_support::creditNote(), test_support::sampleSeller(), 2));
}

// Written out by hand from the gateway's element order: every character of
// the unsigned document, the indentation included, is hashed. Only the UBL
// namespace names are filled in afterwards.
const char* kExpectedSale = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="@inv" xmlns:cac="@cac" xmlns:cbc="@cbc" xmlns:ext="@ext">
    <cbc:ProfileID>reporting:1.0</cbc:ProfileID>
    <cbc:ID>INV-LW1-001</cbc:ID>
    <cbc:UUID>8e6000cf-1a98-4174-b3e7-b5d5954bc10d</cbc:UUID>
    <cbc:IssueDate>2024-03-01</cbc:IssueDate>
    <cbc:IssueTime>14:05:09</cbc:IssueTime>
    <cbc:InvoiceTypeCode name="0200000">388</cbc:InvoiceTypeCode>
    <cbc:DocumentCurrencyCode>SAR</cbc:DocumentCurrencyCode>
    <cbc:TaxCurrencyCode>SAR</cbc:TaxCurrencyCode>
    <cac:AdditionalDocumentReference>
        <cbc:ID>ICV</cbc:ID>
        <cbc:UUID>1</cbc:UUID>
    </cac:AdditionalDocumentReference>
    <cac:AdditionalDocumentReference>
        <cbc:ID>PIH</cbc:ID>
        <cac:Attachment>
            <cbc:EmbeddedDocumentBinaryObject mimeCode="text/plain">NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==</cbc:EmbeddedDocumentBinaryObject>
        </cac:Attachment>
    </cac:AdditionalDocumentReference>
    <cac:AccountingSupplierParty>
        <cac:Party>
            <cac:PartyIdentification>
                <cbc:ID schemeID="CRN">1010010000</cbc:ID>
            </cac:PartyIdentification>
            <cac:PostalAddress>
                <cbc:StreetName>King Fahd Road</cbc:StreetName>
                <cbc:BuildingNumber>1234</cbc:BuildingNumber>
                <cbc:PlotIdentification>5678</cbc:PlotIdentification>
                <cbc:CitySubdivisionName>Al Olaya</cbc:CitySubdivisionName>
                <cbc:CityName>Riyadh</cbc:CityName>
                <cbc:PostalZone>12345</cbc:PostalZone>
                <cac:Country>
                    <cbc:IdentificationCode>SA</cbc:IdentificationCode>
                </cac:Country>
            </cac:PostalAddress>
            <cac:PartyTaxScheme>
                <cbc:CompanyID>399999999900003</cbc:CompanyID>
                <cac:TaxScheme>
                    <cbc:ID>VAT</cbc:ID>
                </cac:TaxScheme>
            </cac:PartyTaxScheme>
            <cac:PartyLegalEntity>
                <cbc:RegistrationName>Al Noor Trading</cbc:RegistrationName>
            </cac:PartyLegalEntity>
        </cac:Party>
    </cac:AccountingSupplierParty>
    <cac:AccountingCustomerParty>
        <cac:Party>
            <cac:PostalAddress>
                <cbc:StreetName></cbc:StreetName>
            </cac:PostalAddress>
            <cac:PartyTaxScheme>
                <cbc:CompanyID></cbc:CompanyID>
                <cac:TaxScheme>
                    <cbc:ID>VAT</cbc:ID>
                </cac:TaxScheme>
            </cac:PartyTaxScheme>
            <cac:PartyLegalEntity>
                <cbc:RegistrationName></cbc:RegistrationName>
            </cac:PartyLegalEntity>
        </cac:Party>
    </cac:AccountingCustomerParty>
    <cac:Delivery>
        <cbc:ActualDeliveryDate>2024-03-01</cbc:ActualDeliveryDate>
    </cac:Delivery>
    <cac:PaymentMeans>
        <cbc:PaymentMeansCode>10</cbc:PaymentMeansCode>
    </cac:PaymentMeans>
    <cac:TaxTotal>
        <cbc:TaxAmount currencyID="SAR">3.00</cbc:TaxAmount>
        <cac:TaxSubtotal>
            <cbc:TaxableAmount currencyID="SAR">20.00</cbc:TaxableAmount>
            <cbc:TaxAmount currencyID="SAR">3.00</cbc:TaxAmount>
            <cac:TaxCategory>
                <cbc:ID schemeAgencyID="6" schemeID="UN/ECE 5305">S</cbc:ID>
                <cbc:Percent>15.00</cbc:Percent>
                <cac:TaxScheme>
                    <cbc:ID schemeAgencyID="6" schemeID="UN/ECE 5153">VAT</cbc:ID>
                </cac:TaxScheme>
            </cac:TaxCategory>
        </cac:TaxSubtotal>
    </cac:TaxTotal>
    <cac:TaxTotal>
        <cbc:TaxAmount currencyID="SAR">3.00</cbc:TaxAmount>
    </cac:TaxTotal>
    <cac:LegalMonetaryTotal>
        <cbc:LineExtensionAmount currencyID="SAR">20.00</cbc:LineExtensionAmount>
        <cbc:TaxExclusiveAmount currencyID="SAR">20.00</cbc:TaxExclusiveAmount>
        <cbc:TaxInclusiveAmount currencyID="SAR">23.00</cbc:TaxInclusiveAmount>
        <cbc:PrepaidAmount currencyID="SAR">0</cbc:PrepaidAmount>
        <cbc:PayableAmount currencyID="SAR">23.00</cbc:PayableAmount>
    </cac:LegalMonetaryTotal>
    <cac:InvoiceLine>
        <cbc:ID>1</cbc:ID>
        <cbc:InvoicedQuantity unitCode="PCE">2.0</cbc:InvoicedQuantity>
        <cbc:LineExtensionAmount currencyID="SAR">20.00</cbc:LineExtensionAmount>
        <cac:TaxTotal>
            <cbc:TaxAmount currencyID="SAR">3.00</cbc:TaxAmount>
            <cbc:RoundingAmount currencyID="SAR">23.00</cbc:RoundingAmount>
        </cac:TaxTotal>
        <cac:Item>
            <cbc:Name>Tea</cbc:Name>
            <cac:ClassifiedTaxCategory>
                <cbc:ID>S</cbc:ID>
                <cbc:Percent>15.00</cbc:Percent>
                <cac:TaxScheme>
                    <cbc:ID>VAT</cbc:ID>
                </cac:TaxScheme>
            </cac:ClassifiedTaxCategory>
        </cac:Item>
        <cac:Price>
            <cbc:PriceAmount currencyID="SAR">10.00</cbc:PriceAmount>
        </cac:Price>
    </cac:InvoiceLine>
</Invoice>)";

// The registered names, checked against digests of the letters OASIS
// published, so a slip in the shared root or a tail cannot hide behind the
// tests above, which read the same names.
TEST(UblNames, EachNameIsTheRegisteredOne) {
  struct Case {
    const char* what;
    QString name;
    const char* sha256;
  };
  const Case cases[] = {
      {"invoiceNs", ubl::invoiceNs(), "ea12843205383acfcbe4d1ae414553fbc243d77afec49aa4722026cb31805766"},
      {"aggregateNs", ubl::aggregateNs(), "dfe5908346df42917efe6226c0efaa901756b881accb08ac436ba00f7ba1768a"},
      {"basicNs", ubl::basicNs(), "667a28dee675b4e393e12823bc41442d7ea02568fd8fbafbb8ea29d9bd934456"},
      {"extensionNs", ubl::extensionNs(), "08db9a2e32f727f12d15ed8f90e03765fd5fdb067efa19e306a2daaa38e298df"},
      {"signatureComponentsNs", ubl::signatureComponentsNs(),
       "92f2cc93f1d19ced6d4d89d9575ab9d81340ede30cd02ccfd7716475c5b9d7ab"},
      {"signatureAggregateNs", ubl::signatureAggregateNs(),
       "583881d0ef08acbf68bf99aa4d6855c8a0c594b495eb77d1a3a32dc08bc9f86a"},
      {"signatureBasicNs", ubl::signatureBasicNs(),
       "c0fd13e675198cf5c56256d7bb0360c55c3d5ccf1055e2fc01bb371954201434"},
      {"signatureInformationId", ubl::signatureInformationId(),
       "36c87c8acd7c3864b3db34278bbfe8fbedfc9e5dfbeeb8bf3abeb463df2c20b1"},
      {"invoiceSignatureId", ubl::invoiceSignatureId(),
       "9b64680132cd2fce1f5c95c54d67824a0413756b25ae8c182770dc3164891c09"},
      {"envelopedXadesMethod", ubl::envelopedXadesMethod(),
       "d4ef4dac4f4b255f3d88a1b51b33d1a620e737846586e38d1b59763c91eb54ca"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QCryptographicHash::hash(c.name.toUtf8(), QCryptographicHash::Sha256).toHex(),
              QByteArray(c.sha256))
        << c.what;
}

TEST(UblInvoice, ASaleIsWrittenCharacterForCharacter) {
  const QString expected = QString::fromUtf8(kExpectedSale)
                               .replace(QStringLiteral("@inv"), ubl::invoiceNs())
                               .replace(QStringLiteral("@cac"), ubl::aggregateNs())
                               .replace(QStringLiteral("@cbc"), ubl::basicNs())
                               .replace(QStringLiteral("@ext"), ubl::extensionNs());
  EXPECT_EQ(saleText(), expected);
}

TEST(UblInvoice, ASaleDeliversAndACreditNoteRefersToItsInvoice) {
  struct Case {
    const char* what;
    QString text;
    int billingReferences, deliveries, paymentMeans, instructionNotes;
    const char* typeCode;
  };
  for (const Case& c : {Case{"simplified invoice", saleText(), 0, 1, 1, 0, "388"},
                        Case{"credit note", creditNoteText(), 1, 0, 1, 1, "381"}}) {
    const ParsedXml xml(c.text.toUtf8());
    ASSERT_TRUE(xml.ok()) << c.what;
    EXPECT_EQ(xml.count("/inv:Invoice/cac:BillingReference"), c.billingReferences) << c.what;
    EXPECT_EQ(xml.count("/inv:Invoice/cac:Delivery"), c.deliveries) << c.what;
    EXPECT_EQ(xml.count("/inv:Invoice/cac:PaymentMeans"), c.paymentMeans) << c.what;
    EXPECT_EQ(xml.count("/inv:Invoice/cac:PaymentMeans/cbc:InstructionNote"), c.instructionNotes) << c.what;
    EXPECT_EQ(xml.text("/inv:Invoice/cbc:InvoiceTypeCode"), QString::fromLatin1(c.typeCode)) << c.what;
  }
  const ParsedXml note(creditNoteText().toUtf8());
  EXPECT_EQ(note.text("/inv:Invoice/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
            QStringLiteral("INV-LW1-001"));
  EXPECT_EQ(note.text("/inv:Invoice/cac:PaymentMeans/cbc:InstructionNote"),
            QStringLiteral("Cancellation of invoice"));
  // The billing reference stands between the currency codes and the ICV.
  EXPECT_EQ(note.text("/inv:Invoice/cac:BillingReference/preceding-sibling::*[1]"), QStringLiteral("SAR"));
  EXPECT_EQ(note.text("/inv:Invoice/cac:BillingReference/following-sibling::*[1]/cbc:ID"),
            QStringLiteral("ICV"));
}

TEST(UblInvoice, NumberForms) {
  struct Case {
    double quantity, net, percent;
    const char *qty, *vat, *rounding, *price, *percentText;
  };
  for (const Case& c : {Case{2, 20, 15, "2.0", "3.00", "23.00", "10.00", "15.00"},
                        Case{2.5, 10, 5, "2.5", "0.50", "10.50", "4.00", "5.00"},
                        Case{3, 10, 15, "3.0", "1.50", "11.50", "3.333", "15.00"},
                        Case{4, 10.01, 15, "4.0", "1.50", "11.51", "2.5025", "15.00"},
                        Case{12, 1790.67, 15, "12.0", "268.60", "2059.27", "149.2225", "15.00"}}) {
    const auto invoice = test_support::simplifiedInvoice(
        {test_support::line(QStringLiteral("Tea"), c.quantity, c.net, c.percent)}, 0, 0);
    const ParsedXml xml(
        writeDocument(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), 1)).toUtf8());
    const auto at = [&](const char* path) { return xml.text(path).toStdString(); };
    EXPECT_EQ(at("//cac:InvoiceLine/cbc:InvoicedQuantity"), c.qty) << c.quantity;
    EXPECT_EQ(at("//cac:InvoiceLine/cac:TaxTotal/cbc:TaxAmount"), c.vat) << c.net;
    EXPECT_EQ(at("//cac:InvoiceLine/cac:TaxTotal/cbc:RoundingAmount"), c.rounding) << c.net;
    EXPECT_EQ(at("//cac:InvoiceLine/cac:Price/cbc:PriceAmount"), c.price) << c.net;
    EXPECT_EQ(at("//cac:InvoiceLine/cac:Item/cac:ClassifiedTaxCategory/cbc:Percent"), c.percentText)
        << c.percent;
  }
}

qint64 halalasOf(const QString& written) { return std::llround(written.toDouble() * 100); }

// Where rounding the line total with VAT differs from adding the two written
// amounts: the document states the sum, and its totals are sums of what it
// writes.
TEST(UblInvoice, EachLineTotalWithVatAndTheDocumentTotalsAreSumsOfWhatIsWritten) {
  struct Case {
    double net, percent;
    const char *vat, *rounding;
  };
  // The VAT rounds the decimal value, halves away from zero: beside each,
  // what rounding the binary double wrote.
  const Case cases[] = {{0.10, 15, "0.02", "0.12"},                                  // 0.01
                        {3.10, 15, "0.47", "3.57"},  {4.70, 15, "0.71", "5.41"},     // 0.70
                        {0.30, 5, "0.02", "0.32"},                                   // 0.01
                        {0.70, 5, "0.04", "0.74"},   {86.50, 15, "12.98", "99.48"},  // 12.97
                        {20.00, 15, "3.00", "23.00"}};
  std::vector<InvoiceLine> lines;
  for (const Case& c : cases)
    lines.push_back(test_support::line(QStringLiteral("Line"), 1, c.net, c.percent, int(lines.size()) + 1));
  const auto invoice = test_support::simplifiedInvoice(lines, 0, 0);
  const ParsedXml xml(
      writeDocument(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), 1)).toUtf8());
  const QStringList nets = xml.texts("//cac:InvoiceLine/cbc:LineExtensionAmount");
  const QStringList vats = xml.texts("//cac:InvoiceLine/cac:TaxTotal/cbc:TaxAmount");
  const QStringList roundings = xml.texts("//cac:InvoiceLine/cac:TaxTotal/cbc:RoundingAmount");
  ASSERT_EQ(roundings.size(), qsizetype(std::size(cases)));
  qint64 net = 0;
  for (qsizetype i = 0; i < roundings.size(); ++i) {
    EXPECT_EQ(vats[i], QString::fromLatin1(cases[i].vat)) << cases[i].net;
    EXPECT_EQ(roundings[i], QString::fromLatin1(cases[i].rounding)) << cases[i].net;
    net += halalasOf(nets[i]);
  }
  EXPECT_EQ(halalasOf(xml.text("//cac:LegalMonetaryTotal/cbc:LineExtensionAmount")), net);
  EXPECT_EQ(halalasOf(xml.text("//cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount")), net);
}

TEST(UblInvoice, EveryLineAmountFromOneHalalaToAThousandAddsUpAsWritten) {
  for (qint64 h = 1; h <= 100'000; ++h) {
    const InvoiceLine line = test_support::line(QStringLiteral("L"), 1, double(h) / 100, 15);
    const qint64 sum =
        halalasOf(XmlUtil::amount(line.lineExtensionAmount)) + halalasOf(XmlUtil::amount(line.lineVat()));
    ASSERT_EQ(halalasOf(XmlUtil::amount(line.roundingAmount())), sum) << h;
  }
}

TEST(UblInvoice, TheCounterIsAPlainDecimal) {
  for (const qint64 icv : {qint64(1), qint64(10), qint64(1234567890123)}) {
    const ParsedXml xml(saleText(icv).toUtf8());
    EXPECT_EQ(xml.text("/inv:Invoice/cac:AdditionalDocumentReference[cbc:ID='ICV']/cbc:UUID"),
              QString::number(icv));
  }
}

TEST(UblInvoice, LinesFollowTheTotalsInOrder) {
  const auto invoice =
      test_support::simplifiedInvoice({test_support::line(QStringLiteral("Tea"), 1, 10, 15, 1),
                                       test_support::line(QStringLiteral("Dates"), 1, 20, 5, 2)},
                                      2.5, 32.5);
  const ParsedXml xml(
      writeDocument(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), 3)).toUtf8());
  EXPECT_EQ(xml.texts("/inv:Invoice/cac:InvoiceLine/cbc:ID"), (QStringList{"1", "2"}));
  EXPECT_EQ(xml.texts("/inv:Invoice/cac:InvoiceLine/cac:Item/cbc:Name"), (QStringList{"Tea", "Dates"}));
  EXPECT_EQ(xml.count("/inv:Invoice/cac:LegalMonetaryTotal/following-sibling::*[not(self::cac:InvoiceLine)]"),
            0);
  EXPECT_EQ(xml.text("/inv:Invoice/cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount"), QStringLiteral("30.00"));
}

// The test authority checks a document's amounts as the gateway does: a
// document whose figures do not add up is refused naming the rule, a unit
// price that misses the line amount is reported with a warning.
TEST(AuthorityAmounts, ARoundingMismatchIsRefusedAndAPriceMismatchWarned) {
  auto invoice = test_support::simplifiedInvoice({test_support::line(QStringLiteral("Tea"), 12, 1790.67, 15)},
                                                 268.6, 2059.27);
  invoice.payableRounding = 73;  // paid 2060.00
  const QString good = writeDocument(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), 1));
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* error;    // the rule refused, none when reported
    const char* warning;  // the rule warned, none when clean
  };
  const Case cases[] = {
      {"as written", "", "", nullptr, nullptr},
      {"payable off the rounding", ">2060.00<", ">2059.27<", "BR-CO-16", nullptr},
      {"rounding off the payable", ">0.73<", ">0.72<", "BR-CO-16", nullptr},
      {"VAT rounded on the binary value", ">268.60<", ">268.59<", "BR-S-09", nullptr},
      {"price with two decimals", ">149.2225<", ">149.22<", nullptr, "BR-KSA-EN16931-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString xml = good;
    if (*c.from) {
      ASSERT_TRUE(xml.contains(QLatin1String(c.from))) << xml.toStdString();
      xml.replace(QLatin1String(c.from), QLatin1String(c.to));
    }
    const auto found = test_support::DeviceAuthority::checkAmounts(xml);
    EXPECT_EQ(found.errors.isEmpty(), c.error == nullptr) << found.errors.join("; ").toStdString();
    if (c.error) {
      EXPECT_TRUE(found.errors.join("; ").contains(QLatin1String(c.error)));
    }
    EXPECT_EQ(found.warnings.isEmpty(), c.warning == nullptr) << found.warnings.join("; ").toStdString();
    if (c.warning) {
      EXPECT_TRUE(found.warnings.join("; ").contains(QLatin1String(c.warning)));
    }

    test_support::GatewayRequest request;
    request.body = QByteArray::fromStdString(
        nlohmann::ordered_json{{"invoice", xml.toUtf8().toBase64().toStdString()}}.dump());
    const test_support::GatewayReply reply = test_support::DeviceAuthority::report(request);
    EXPECT_EQ(reply.status, c.error ? 400 : c.warning ? 202 : 200);
    const auto answer = nlohmann::ordered_json::parse(reply.body.toStdString());
    EXPECT_EQ(answer["reportingStatus"], c.error ? "NOT_REPORTED" : "REPORTED");
    // Warnings pass, errors refuse, as the gateway means them.
    bool thrown = false;
    try {
      ZatcaPhase2Service::throwIfRejected(answer);
    } catch (const std::exception&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.error != nullptr);
  }
}

}  // namespace
