#include <app/zatca/ubl_names.h>
#include <app/zatca/xml_util.h>

#include <app/core/number_text.h>
#include <app/core/sale_vat.h>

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
qint64 halalas(double v) { return core::halalasOf(v); }

XmlNode& addHalalas(XmlNode& parent, const QString& name, qint64 h) {
  return parent.add(name, core::halalasText(h)).attr(QStringLiteral("currencyID"), kSar);
}

void addTaxCategory(XmlNode& parent, const QString& percent) {
  XmlNode& category = parent.add(QStringLiteral("cac:TaxCategory"));
  category.add(QStringLiteral("cbc:ID"), QStringLiteral("S"))
      .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
      .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5305"));
  category.add(QStringLiteral("cbc:Percent"), percent);
  category.add(QStringLiteral("cac:TaxScheme"))
      .add(QStringLiteral("cbc:ID"), QStringLiteral("VAT"))
      .attr(QStringLiteral("schemeAgencyID"), QStringLiteral("6"))
      .attr(QStringLiteral("schemeID"), QStringLiteral("UN/ECE 5153"));
}

void addAllowanceCharge(XmlNode& root, const DocumentCharge& c) {
  XmlNode& node = root.add(QStringLiteral("cac:AllowanceCharge"));
  node.add(QStringLiteral("cbc:ChargeIndicator"),
           c.isCharge ? QStringLiteral("true") : QStringLiteral("false"));
  node.add(QStringLiteral("cbc:AllowanceChargeReason"), c.reason);
  addHalalas(node, QStringLiteral("cbc:Amount"), c.amount);
  addTaxCategory(node, XmlUtil::percent(c.taxPercent));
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
  // As many decimals as quantity times price needs to give the line amount.
  l.add(QStringLiteral("cac:Price"))
      .add(QStringLiteral("cbc:PriceAmount"), line.unitPriceText())
      .attr(QStringLiteral("currencyID"), kSar);
}

}  // namespace

QString XmlUtil::amount(double v) { return core::fixed2(v); }

std::vector<TaxSubtotal> XmlUtil::taxSubtotals(const std::vector<InvoiceLine>& lines,
                                               const std::vector<DocumentCharge>& charges) {
  // In halalas of the written amounts: the VAT of a rate is the VAT of the
  // sum of what the document writes for it, as the gateway recomputes it.
  struct Group {
    QString percent;
    double rate;
    std::int64_t taxable;
  };
  std::vector<Group> groups;
  const auto groupOf = [&](double rate) -> Group& {
    const QString key = percent(rate);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.percent == key; });
    if (it == groups.end()) it = groups.insert(groups.end(), Group{key, rate, 0});
    return *it;
  };
  for (const InvoiceLine& line : lines) groupOf(line.taxPercent).taxable += halalas(line.lineExtensionAmount);
  for (const DocumentCharge& c : charges) groupOf(c.taxPercent).taxable += c.isCharge ? c.amount : -c.amount;
  std::vector<TaxSubtotal> out;
  for (const Group& g : groups)
    out.push_back(TaxSubtotal{g.percent, core::unitsOfHalalas(g.taxable),
                              core::unitsOfHalalas(core::vatHalalas(g.taxable, g.rate))});
  return out;
}

void XmlUtil::addTaxSubtotal(XmlNode& taxTotal, const TaxSubtotal& subtotal) {
  XmlNode& sub = taxTotal.add(QStringLiteral("cac:TaxSubtotal"));
  addAmount(sub, QStringLiteral("cbc:TaxableAmount"), subtotal.taxable);
  addAmount(sub, QStringLiteral("cbc:TaxAmount"), subtotal.vat);
  addTaxCategory(sub, subtotal.percent);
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

  for (const DocumentCharge& c : invoice.allowanceCharges) addAllowanceCharge(root, c);

  // One subtotal per rate, in the order the rates first appear; the VAT is
  // the sum of the subtotals' written VAT.
  const std::vector<TaxSubtotal> subtotals = taxSubtotals(invoice.invoiceLines, invoice.allowanceCharges);
  qint64 vat = 0;
  for (const TaxSubtotal& subtotal : subtotals) vat += halalas(subtotal.vat);
  XmlNode& taxTotal = root.add(QStringLiteral("cac:TaxTotal"));
  addHalalas(taxTotal, QStringLiteral("cbc:TaxAmount"), vat);
  for (const TaxSubtotal& subtotal : subtotals) addTaxSubtotal(taxTotal, subtotal);
  addHalalas(root.add(QStringLiteral("cac:TaxTotal")), QStringLiteral("cbc:TaxAmount"), vat);

  // The net is the sum of the written line amounts, the taxable amount that
  // less the allowances plus the charges, the total that plus the written
  // VAT, and the payable amount that plus the rounding to what was charged.
  qint64 net = 0, allowances = 0, charges = 0;
  for (const InvoiceLine& line : invoice.invoiceLines) net += halalas(line.lineExtensionAmount);
  for (const DocumentCharge& c : invoice.allowanceCharges) (c.isCharge ? charges : allowances) += c.amount;
  const qint64 exclusive = net - allowances + charges;
  const qint64 inclusive = exclusive + vat;
  XmlNode& totals = root.add(QStringLiteral("cac:LegalMonetaryTotal"));
  addHalalas(totals, QStringLiteral("cbc:LineExtensionAmount"), net);
  addHalalas(totals, QStringLiteral("cbc:TaxExclusiveAmount"), exclusive);
  addHalalas(totals, QStringLiteral("cbc:TaxInclusiveAmount"), inclusive);
  if (allowances != 0) addHalalas(totals, QStringLiteral("cbc:AllowanceTotalAmount"), allowances);
  if (charges != 0) addHalalas(totals, QStringLiteral("cbc:ChargeTotalAmount"), charges);
  // The gateway's own samples write a bare zero here.
  totals.add(QStringLiteral("cbc:PrepaidAmount"), QStringLiteral("0"))
      .attr(QStringLiteral("currencyID"), kSar);
  if (invoice.payableRounding != 0)
    addHalalas(totals, QStringLiteral("cbc:PayableRoundingAmount"), invoice.payableRounding);
  addHalalas(totals, QStringLiteral("cbc:PayableAmount"), inclusive + invoice.payableRounding);

  for (const InvoiceLine& line : invoice.invoiceLines) addLine(root, line);
  return root;
}

}  // namespace zatca
