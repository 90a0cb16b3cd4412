#include <app/zatca/ubl_names.h>
#include <app/zatca/xml_util.h>

#include <app/core/number_text.h>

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

// One subtotal at the standard rate; the invoice processing replaces it by
// one per VAT rate of the lines before anything is hashed.
void addTaxSubtotal(XmlNode& taxTotal, const BaseInvoice& invoice) {
  XmlNode& sub = taxTotal.add(QStringLiteral("cac:TaxSubtotal"));
  addAmount(sub, QStringLiteral("cbc:TaxableAmount"), invoice.totalAmount - invoice.taxAmount);
  addAmount(sub, QStringLiteral("cbc:TaxAmount"), invoice.taxAmount);
  XmlNode& category = sub.add(QStringLiteral("cac:TaxCategory"));
  category.add(QStringLiteral("cbc:ID"), QStringLiteral("S"))
      .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
      .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5305"));
  category.add(QStringLiteral("cbc:Percent"), QStringLiteral("15"));
  category.add(QStringLiteral("cac:TaxScheme"))
      .add(QStringLiteral("cbc:ID"), QStringLiteral("VAT"))
      .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
      .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5153"));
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
  addTaxSubtotal(taxTotal, invoice);
  addAmount(root.add(QStringLiteral("cac:TaxTotal")), QStringLiteral("cbc:TaxAmount"), invoice.taxAmount);

  XmlNode& totals = root.add(QStringLiteral("cac:LegalMonetaryTotal"));
  const double net = invoice.totalAmount - invoice.taxAmount;
  addAmount(totals, QStringLiteral("cbc:LineExtensionAmount"), net);
  addAmount(totals, QStringLiteral("cbc:TaxExclusiveAmount"), net);
  addAmount(totals, QStringLiteral("cbc:TaxInclusiveAmount"), invoice.totalAmount);
  // The gateway's own samples write a bare zero here.
  totals.add(QStringLiteral("cbc:PrepaidAmount"), QStringLiteral("0"))
      .attr(QStringLiteral("currencyID"), kSar);
  addAmount(totals, QStringLiteral("cbc:PayableAmount"), invoice.totalAmount);

  for (const InvoiceLine& line : invoice.invoiceLines) addLine(root, line);
  return root;
}

}  // namespace zatca
