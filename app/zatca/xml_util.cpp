#include <app/zatca/ubl_names.h>
#include <app/zatca/xml_util.h>

#include <app/core/number_text.h>

#include <algorithm>
#include <cmath>

namespace zatca {

namespace {

const QString kSar = QStringLiteral("SAR");

XmlNode& addAmount(XmlNode& parent, const QString& name, double v) {
  return parent.add(name, XmlUtil::amount(v)).attr(QStringLiteral("currencyID"), kSar);
}

void addTaxScheme(XmlNode& parent) {
  parent.add(QStringLiteral("cac:TaxScheme")).add(QStringLiteral("cbc:ID"), QStringLiteral("VAT"));
}

void addSellerParty(XmlNode& root, const Supplier& seller) {
  XmlNode& party = root.add(QStringLiteral("cac:AccountingSupplierParty")).add(QStringLiteral("cac:Party"));
  party.add(QStringLiteral("cac:PartyIdentification"))
      .add(QStringLiteral("cbc:ID"), seller.crn)
      .attr(QStringLiteral("schemeID"), QStringLiteral("CRN"));
  XmlNode& address = party.add(QStringLiteral("cac:PostalAddress"));
  const Location& at = seller.location;
  address.add(QStringLiteral("cbc:StreetName"), at.street);
  address.add(QStringLiteral("cbc:BuildingNumber"), at.buildingNumber);
  address.add(QStringLiteral("cbc:PlotIdentification"), at.plotIdentification);
  address.add(QStringLiteral("cbc:CitySubdivisionName"), at.citySubdivision);
  address.add(QStringLiteral("cbc:CityName"), at.city);
  address.add(QStringLiteral("cbc:PostalZone"), at.postalZone);
  // Every seller here is registered in the kingdom, whatever the record says.
  address.add(QStringLiteral("cac:Country"))
      .add(QStringLiteral("cbc:IdentificationCode"), QStringLiteral("SA"));
  XmlNode& tax = party.add(QStringLiteral("cac:PartyTaxScheme"));
  tax.add(QStringLiteral("cbc:CompanyID"), seller.vatNumber);
  addTaxScheme(tax);
  party.add(QStringLiteral("cac:PartyLegalEntity"))
      .add(QStringLiteral("cbc:RegistrationName"), seller.registrationName);
}

// Simplified documents name no buyer: the slots are there, empty.
void addEmptyCustomerParty(XmlNode& root) {
  XmlNode& party = root.add(QStringLiteral("cac:AccountingCustomerParty")).add(QStringLiteral("cac:Party"));
  party.add(QStringLiteral("cac:PostalAddress")).add(QStringLiteral("cbc:StreetName"));
  XmlNode& tax = party.add(QStringLiteral("cac:PartyTaxScheme"));
  tax.add(QStringLiteral("cbc:CompanyID"));
  addTaxScheme(tax);
  party.add(QStringLiteral("cac:PartyLegalEntity")).add(QStringLiteral("cbc:RegistrationName"));
}

// Written amounts in halalas: every sum the document states is a sum of what
// it writes, so the gateway's additions come out to the written figure.
qint64 halalas(double v) { return std::llround(XmlUtil::amount(v).toDouble() * 100); }

QString amountOfHalalas(qint64 h) { return XmlUtil::amount(double(h) / 100); }

XmlNode& addHalalas(XmlNode& parent, const QString& name, qint64 h) {
  return parent.add(name, amountOfHalalas(h)).attr(QStringLiteral("currencyID"), kSar);
}

void addLine(XmlNode& root, const InvoiceLine& line) {
  XmlNode& l = root.add(QStringLiteral("cac:InvoiceLine"));
  l.add(QStringLiteral("cbc:ID"), line.id);
  l.add(QStringLiteral("cbc:InvoicedQuantity"), XmlUtil::quantity(line.quantity))
      .attr(QStringLiteral("unitCode"), QStringLiteral("PCE"));
  addAmount(l, QStringLiteral("cbc:LineExtensionAmount"), line.lineExtensionAmount);
  XmlNode& tax = l.add(QStringLiteral("cac:TaxTotal"));
  addAmount(tax, QStringLiteral("cbc:TaxAmount"), line.lineVat());
  addAmount(tax, QStringLiteral("cbc:RoundingAmount"), line.roundingAmount());
  XmlNode& item = l.add(QStringLiteral("cac:Item"));
  item.add(QStringLiteral("cbc:Name"), line.itemName);
  XmlNode& category = item.add(QStringLiteral("cac:ClassifiedTaxCategory"));
  category.add(QStringLiteral("cbc:ID"), QStringLiteral("S"));
  category.add(QStringLiteral("cbc:Percent"), XmlUtil::percent(line.taxPercent));
  addTaxScheme(category);
  addAmount(l.add(QStringLiteral("cac:Price")), QStringLiteral("cbc:PriceAmount"), line.unitPrice());
}

}  // namespace

QString XmlUtil::amount(double v) { return core::fixed2(v); }

std::vector<TaxSubtotal> XmlUtil::taxSubtotals(const std::vector<InvoiceLine>& lines) {
  std::vector<TaxSubtotal> groups;
  for (const InvoiceLine& line : lines) {
    const QString key = percent(line.taxPercent);
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const TaxSubtotal& g) { return g.percent == key; });
    if (it == groups.end()) it = groups.insert(groups.end(), TaxSubtotal{key});
    it->taxable += line.lineExtensionAmount;
    it->vat += line.lineExtensionAmount * line.taxPercent / 100;
  }
  return groups;
}

void XmlUtil::addTaxSubtotal(XmlNode& taxTotal, const TaxSubtotal& subtotal) {
  XmlNode& sub = taxTotal.add(QStringLiteral("cac:TaxSubtotal"));
  addAmount(sub, QStringLiteral("cbc:TaxableAmount"), subtotal.taxable);
  addAmount(sub, QStringLiteral("cbc:TaxAmount"), subtotal.vat);
  XmlNode& category = sub.add(QStringLiteral("cac:TaxCategory"));
  category.add(QStringLiteral("cbc:ID"), QStringLiteral("S"))
      .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
      .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5305"));
  category.add(QStringLiteral("cbc:Percent"), subtotal.percent);
  category.add(QStringLiteral("cac:TaxScheme"))
      .add(QStringLiteral("cbc:ID"), QStringLiteral("VAT"))
      .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
      .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5153"));
}

QString XmlUtil::quantity(double v) { return core::shortestText(v); }

QString XmlUtil::percent(double v) { return core::fixed2(v); }

XmlNode XmlUtil::generateZATCAXml(const BaseInvoice& invoice, const Supplier& seller, qint64 icv) {
  XmlNode root(QStringLiteral("Invoice"));
  root.attr(QStringLiteral("xmlns"), ubl::invoiceNs())
      .attr(QStringLiteral("xmlns:cac"), ubl::aggregateNs())
      .attr(QStringLiteral("xmlns:cbc"), ubl::basicNs())
      .attr(QStringLiteral("xmlns:ext"), ubl::extensionNs());

  root.add(QStringLiteral("cbc:ProfileID"), invoice.profile);
  root.add(QStringLiteral("cbc:ID"), invoice.invoiceNumber);
  root.add(QStringLiteral("cbc:UUID"), invoice.uuid);
  root.add(QStringLiteral("cbc:IssueDate"), invoice.issueDate);
  root.add(QStringLiteral("cbc:IssueTime"), invoice.issueTime);
  root.add(QStringLiteral("cbc:InvoiceTypeCode"), typeCode(invoice.invoiceType))
      .attr(QStringLiteral("name"), value(relationType(invoice.invoiceType)));
  root.add(QStringLiteral("cbc:DocumentCurrencyCode"), invoice.currencyCode);
  root.add(QStringLiteral("cbc:TaxCurrencyCode"), invoice.taxCurrencyCode);

  const auto* note = dynamic_cast<const DBInvoice*>(&invoice);
  if (note) {
    root.add(QStringLiteral("cac:BillingReference"))
        .add(QStringLiteral("cac:InvoiceDocumentReference"))
        .add(QStringLiteral("cbc:ID"), note->cancellation.canceledSerialInvoiceNumber);
  }

  XmlNode& icvRef = root.add(QStringLiteral("cac:AdditionalDocumentReference"));
  icvRef.add(QStringLiteral("cbc:ID"), QStringLiteral("ICV"));
  icvRef.add(QStringLiteral("cbc:UUID"), QString::number(icv));

  XmlNode& pihRef = root.add(QStringLiteral("cac:AdditionalDocumentReference"));
  pihRef.add(QStringLiteral("cbc:ID"), QStringLiteral("PIH"));
  pihRef.add(QStringLiteral("cac:Attachment"))
      .add(QStringLiteral("cbc:EmbeddedDocumentBinaryObject"), invoice.previousInvoiceHash)
      .attr(QStringLiteral("mimeCode"), QStringLiteral("text/plain"));

  addSellerParty(root, seller);
  addEmptyCustomerParty(root);

  if (const auto* sale = dynamic_cast<const Invoice*>(&invoice)) {
    root.add(QStringLiteral("cac:Delivery"))
        .add(QStringLiteral("cbc:ActualDeliveryDate"), sale->actualDeliveryDate);
    root.add(QStringLiteral("cac:PaymentMeans"))
        .add(QStringLiteral("cbc:PaymentMeansCode"), value(sale->paymentMethod));
  } else if (note) {
    XmlNode& means = root.add(QStringLiteral("cac:PaymentMeans"));
    means.add(QStringLiteral("cbc:PaymentMeansCode"), value(note->cancellation.paymentMethod));
    means.add(QStringLiteral("cbc:InstructionNote"), note->cancellation.reason);
  }

  XmlNode& taxTotal = root.add(QStringLiteral("cac:TaxTotal"));
  addAmount(taxTotal, QStringLiteral("cbc:TaxAmount"), invoice.taxAmount);
  // One subtotal per rate of the lines, in the order the rates first appear.
  for (const TaxSubtotal& subtotal : taxSubtotals(invoice.invoiceLines)) addTaxSubtotal(taxTotal, subtotal);
  addAmount(root.add(QStringLiteral("cac:TaxTotal")), QStringLiteral("cbc:TaxAmount"), invoice.taxAmount);

  // The net is the sum of the written line amounts, the total that net plus
  // the written VAT.
  qint64 net = 0;
  for (const InvoiceLine& line : invoice.invoiceLines) net += halalas(line.lineExtensionAmount);
  const qint64 inclusive = net + halalas(invoice.taxAmount);
  XmlNode& totals = root.add(QStringLiteral("cac:LegalMonetaryTotal"));
  addHalalas(totals, QStringLiteral("cbc:LineExtensionAmount"), net);
  addHalalas(totals, QStringLiteral("cbc:TaxExclusiveAmount"), net);
  addHalalas(totals, QStringLiteral("cbc:TaxInclusiveAmount"), inclusive);
  // The gateway's own samples write a bare zero here.
  totals.add(QStringLiteral("cbc:PrepaidAmount"), QStringLiteral("0"))
      .attr(QStringLiteral("currencyID"), kSar);
  addHalalas(totals, QStringLiteral("cbc:PayableAmount"), inclusive);

  for (const InvoiceLine& line : invoice.invoiceLines) addLine(root, line);
  return root;
}

}  // namespace zatca
