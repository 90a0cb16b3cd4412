#include <app/zatca/xml_text.h>
#include <app/zatca/xml_util.h>
#include <tests/support/einvoice_samples.h>
#include <tests/support/xml_oracle.h>

#include <gtest/gtest.h>

namespace {

using namespace zatca;
using test_support::ParsedXml;

QString written(const QString& itemName) {
  const auto invoice = test_support::simplifiedInvoice({test_support::line(itemName, 1, 10, 15)}, 1.5, 11.5);
  return writeDocument(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), 7));
}

// The root element alone: the canonical form has no XML declaration.
QByteArray writtenRoot(const QString& itemName) {
  const auto invoice = test_support::simplifiedInvoice({test_support::line(itemName, 1, 10, 15)}, 1.5, 11.5);
  return writeElement(XmlUtil::generateZATCAXml(invoice, test_support::sampleSeller(), 7)).toUtf8();
}

struct NameCase {
  const char* what;
  QString name;
  QString asWritten;  // the text of cbc:Name in the document
};

const std::vector<NameCase>& nameCases() {
  static const std::vector<NameCase> cases = {
      {"ampersand", QStringLiteral("Fish & Chips"), QStringLiteral("Fish &amp; Chips")},
      {"less-than", QStringLiteral("a<b"), QStringLiteral("a&lt;b")},
      {"greater-than", QStringLiteral("a>b"), QStringLiteral("a&gt;b")},
      {"cdata end", QStringLiteral("x]]>y"), QStringLiteral("x]]&gt;y")},
      {"quotes", QStringLiteral("\"Big\" Joe's"), QStringLiteral("\"Big\" Joe's")},
      {"U+0001 dropped", QStringLiteral("Tea") + QChar(0x1) + QStringLiteral("Cup"),
       QStringLiteral("TeaCup")},
      {"U+0080 as it is", QStringLiteral("x") + QChar(0x80) + QStringLiteral("y"),
       QStringLiteral("x") + QChar(0x80) + QStringLiteral("y")},
      {"U+009F as it is", QStringLiteral("x") + QChar(0x9F), QStringLiteral("x") + QChar(0x9F)},
      {"tab", QStringLiteral("Tea\twith"), QStringLiteral("Tea with")},
      {"two spaces and a line break", QStringLiteral(" Tea  with\r\nmilk "), QStringLiteral("Tea with milk")},
      {"U+000B between blanks", QStringLiteral("a ") + QChar(0xB) + QStringLiteral(" b"),
       QStringLiteral("a b")},
      {"U+FFFF and a lone surrogate",
       QStringLiteral("a") + QChar(0xFFFF) + QChar(0xD800) + QStringLiteral("b"), QStringLiteral("ab")},
      {"a pair of surrogates kept", QStringLiteral("Tea ") + QString::fromUcs4(U"\U0001F375"),
       QStringLiteral("Tea ") + QString::fromUcs4(U"\U0001F375")},
      {"Arabic", QStringLiteral("شاي بالحليب"), QStringLiteral("شاي بالحليب")},
      {"only blanks", QStringLiteral("  \t "), QString()},
  };
  return cases;
}

TEST(EInvoiceText, ItemNamesAreWrittenAsTheCanonicalFormHasThem) {
  for (const NameCase& c : nameCases()) {
    EXPECT_TRUE(
        written(c.name).contains(QStringLiteral("<cbc:Name>") + c.asWritten + QStringLiteral("</cbc:Name>")))
        << c.what;
  }
}

TEST(EInvoiceText, TheCanonicalFormOfTheWholeDocumentIsTheWrittenTextByteForByte) {
  for (const NameCase& c : nameCases()) {
    const ParsedXml parsed(written(c.name).toUtf8());
    ASSERT_TRUE(parsed.ok()) << c.what;
    EXPECT_EQ(parsed.canonical(), writtenRoot(c.name)) << c.what;
  }
}

TEST(EInvoiceText, WritingAParsedNameAgainGivesTheSameDocument) {
  for (const NameCase& c : nameCases()) {
    const QString first = written(c.name);
    const ParsedXml parsed(first.toUtf8());
    ASSERT_TRUE(parsed.ok()) << c.what;
    const QString readBack = parsed.text("//cac:InvoiceLine/cac:Item/cbc:Name");
    EXPECT_EQ(written(readBack), first) << c.what;
  }
}

TEST(EInvoiceText, TreeLayout) {
  XmlNode root(QStringLiteral("r"));
  root.attr(QStringLiteral("a"), QStringLiteral("1"));
  XmlNode& mid = root.add(QStringLiteral("m"));
  mid.add(QStringLiteral("leaf"), QStringLiteral("x"));
  mid.add(QStringLiteral("empty"));
  root.add(QStringLiteral("last"), QStringLiteral(" y "));
  EXPECT_EQ(writeDocument(root), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                "<r a=\"1\">\n"
                                                "    <m>\n"
                                                "        <leaf>x</leaf>\n"
                                                "        <empty></empty>\n"
                                                "    </m>\n"
                                                "    <last>y</last>\n"
                                                "</r>"));
}

TEST(EInvoiceText, AttributeValuesEscapeQuotesAmpersandsAndControls) {
  struct Case {
    QString in, out;
  };
  for (const auto& [in, out] : {Case{QStringLiteral("a\"b"), QStringLiteral("a&quot;b")},
                                Case{QStringLiteral("a&b<c>"), QStringLiteral("a&amp;b&lt;c>")},
                                Case{QStringLiteral("\t\n\r"), QStringLiteral("&#x9;&#xA;&#xD;")},
                                Case{QString(QChar(0x1F)) + QChar(0x85) + QChar(0x86),
                                     QStringLiteral("&#x1F;") + QChar(0x85) + QStringLiteral("&#x86;")}})
    EXPECT_EQ(escapeAttribute(in), out) << in.toStdString();
}

TEST(EInvoiceText, ADocumentReadBackIntoATreeWritesTheSameText) {
  const SimplifiedCreditNoteInvoice note = test_support::creditNote();
  const QString text = writeDocument(XmlUtil::generateZATCAXml(note, test_support::sampleSeller(), 3));
  const XmlNode tree = parseXml(text);
  EXPECT_EQ(tree.name, QStringLiteral("Invoice"));
  ASSERT_FALSE(tree.attributes.empty());
  EXPECT_EQ(tree.attributes.front().first, QStringLiteral("xmlns"));
  EXPECT_EQ(writeDocument(tree), text);
  EXPECT_THROW(parseXml(QStringLiteral("<a><b></a>")), std::invalid_argument);
  EXPECT_THROW(parseXml(QString()), std::invalid_argument);
}

}  // namespace
