#include <app/catalog/workbook.h>

#include <app/core/spreadsheet_text.h>
#include <app/platform/private_files.h>
#include <app/platform/xlsx_functions.h>
#include <app/platform/zip_functions.h>

#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace catalog {

namespace {

// ---- writing ----

// libxlsxwriter and libzip come from the crypto_zip module: a till without
// it fails the workbook at its first step (core::Failure).
void check(const platform::XlsxFunctions& xlsx, lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw WorkbookError(std::string(what) + ": " + xlsx.lxw_strerror(error));
}

void writeCell(const platform::XlsxFunctions& xlsx, lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
               const store::Record& value) {
  if (value.is_null()) return;
  if (value.is_boolean()) {
    check(xlsx, xlsx.worksheet_write_boolean(sheet, row, col, value.get<bool>() ? 1 : 0, nullptr),
          "boolean cell");
  } else if (value.is_number()) {
    const double n = value.get<double>();
    if (!std::isfinite(n)) throw WorkbookError("a number that a workbook cannot hold");
    check(xlsx, xlsx.worksheet_write_number(sheet, row, col, n, nullptr), "number cell");
  } else {
    const QString text = core::spreadsheetSafeText(store::toQString(store::textOf(value)));
    if (text.isEmpty()) return;
    const QByteArray utf8 = text.toUtf8();
    check(xlsx, xlsx.worksheet_write_string(sheet, row, col, utf8.constData(), nullptr), "text cell");
  }
}

// ---- reading ----

struct ZipArchive {
  const platform::ZipFunctions& zipLib = platform::zipFunctions();
  zip_t* zip = nullptr;
  ~ZipArchive() {
    if (zip) zipLib.zip_discard(zip);
  }
};

// The part's bytes, or none when the archive has no such entry.
std::optional<QByteArray> readPart(zip_t* zip, const QString& name) {
  const platform::ZipFunctions& zipLib = platform::zipFunctions();
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zipLib.zip_name_locate(zip, utf8.constData(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zipLib.zip_stat_init(&st);
  if (zipLib.zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0)
    throw WorkbookError("The workbook part " + name.toStdString() + " cannot be read");
  if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxPartBytes))
    throw WorkbookError("The workbook part " + name.toStdString() + " is too large");
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zipLib.zip_fopen_index(zip, zip_uint64_t(index), 0),
                                                         zipLib.zip_fclose);
  if (!file) throw WorkbookError("The workbook part " + name.toStdString() + " cannot be opened");
  QByteArray out;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zipLib.zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) throw WorkbookError("The workbook part " + name.toStdString() + " is damaged");
    if (n == 0) break;
    // The stated size is the archive's word; the bytes decide.
    if (out.size() + n > kMaxPartBytes)
      throw WorkbookError("The workbook part " + name.toStdString() + " is too large");
    out.append(buffer, qsizetype(n));
  }
  return out;
}

void failOn(const QXmlStreamReader& xml, const QString& part) {
  if (xml.hasError())
    throw WorkbookError("The workbook part " + part.toStdString() +
                        " is not valid XML: " + xml.errorString().toStdString());
}

// A relationship target as an archive path, relative to the part's folder
// unless it starts at the root.
QString resolveTarget(const QString& folder, QString target) {
  if (target.startsWith(u'/')) return target.mid(1);
  QStringList parts = folder.isEmpty() ? QStringList() : folder.split(u'/');
  for (const QString& piece : target.split(u'/')) {
    if (piece == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (!piece.isEmpty() && piece != QLatin1String(".")) {
      parts << piece;
    }
  }
  return parts.join(u'/');
}

QString folderOf(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash);
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relsPartOf(const QString& part) {
  const QString folder = folderOf(part);
  const QString file = folder.isEmpty() ? part : part.mid(folder.size() + 1);
  return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file +
         QStringLiteral(".rels");
}

struct Relationship {
  QString id, type, target;
};

// The internal relationships of a part, targets as archive paths.
std::vector<Relationship> relationships(zip_t* zip, const QString& ofPart) {
  const QString folder = folderOf(ofPart);
  const QString relsName = relsPartOf(ofPart);
  std::vector<Relationship> out;
  const std::optional<QByteArray> bytes = readPart(zip, relsName);
  if (!bytes) return out;
  QXmlStreamReader xml(*bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
      const auto a = xml.attributes();
      if (a.value(QStringLiteral("TargetMode")) != QLatin1String("External"))
        out.push_back({a.value(QStringLiteral("Id")).toString(), a.value(QStringLiteral("Type")).toString(),
                       resolveTarget(folder, a.value(QStringLiteral("Target")).toString())});
    }
  }
  failOn(xml, relsName);
  return out;
}

QString officeDocument(zip_t* zip) {
  for (const Relationship& r : relationships(zip, QString()))
    if (r.type.endsWith(QLatin1String("/officeDocument"))) return r.target;
  return QStringLiteral("xl/workbook.xml");
}

// The texts of the <t> elements inside the current element (a shared string
// item or an inline string), phonetic runs left out. Leaves the reader at
// the element's end.
QString stringItem(QXmlStreamReader& xml) {
  QString text;
  int phonetic = 0;
  int depth = 1;
  while (!xml.atEnd() && depth > 0) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      if (xml.name() == QLatin1String("rPh")) ++phonetic;
      if (xml.name() == QLatin1String("t") && phonetic == 0) {
        text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        --depth;
      }
    } else if (xml.isEndElement()) {
      --depth;
      if (xml.name() == QLatin1String("rPh")) --phonetic;
    }
  }
  return text;
}

QStringList sharedStrings(zip_t* zip, const QString& part) {
  QStringList out;
  const std::optional<QByteArray> bytes = readPart(zip, part);
  if (!bytes) return out;
  QXmlStreamReader xml(*bytes);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("si")) out << stringItem(xml);
  }
  failOn(xml, part);
  return out;
}

// "BC12" -> column 55 (1-based) and row 12; false when it is no reference.
bool parseReference(QStringView ref, int& column, int& row) {
  column = 0;
  row = 0;
  qsizetype i = 0;
  while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
    column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (column > 16384) return false;
    ++i;
  }
  if (i == 0) return false;
  while (i < ref.size() && ref[i].isDigit() && ref[i].unicode() < 128) {
    row = row * 10 + (ref[i].unicode() - '0');
    if (row > 1048576) return false;
    ++i;
  }
  return i == ref.size() && row > 0;
}

// ---- dates ----

// What a cell style shows of a number: the number, a date, a time or both.
enum DateParts : unsigned char { noDate = 0, datePart = 1, timePart = 2 };

// The parts a number format shows: the built-in date and time formats by
// number, others by the letters of their code outside quotes, escapes and
// [colour] or [locale] brackets.
unsigned char datePartsOf(int id, const QString& code) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
    return datePart;
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33) return timePart;
  if (id == 22) return datePart | timePart;
  if (code.isEmpty()) return noDate;
  QString letters;
  bool quoted = false, bracket = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (quoted) {
      quoted = c != u'"';
    } else if (bracket) {
      // [h], [mm] and [ss] are elapsed time; other brackets name a colour or
      // a locale.
      if (c == u']')
        bracket = false;
      else if (QStringLiteral("hHmMsS").contains(c))
        letters += c;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'[') {
      bracket = true;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;  // the next character stands for itself
    } else if (c == u';') {
      break;  // the format of positive numbers decides
    } else {
      letters += c.toLower();
    }
  }
  unsigned char parts = noDate;
  if (letters.contains(u'd') || letters.contains(u'y')) parts |= datePart;
  if (letters.contains(u'h') || letters.contains(u's')) parts |= timePart;
  return parts;
}

struct CellStyles {
  std::vector<unsigned char> dateParts;  // per cell format (the s attribute)
  bool date1904 = false;
};

CellStyles cellStyles(zip_t* zip, const QString& part) {
  CellStyles out;
  const std::optional<QByteArray> bytes = readPart(zip, part);
  if (!bytes) return out;
  QHash<int, QString> codes;
  QXmlStreamReader xml(*bytes);
  bool inCellFormats = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto a = xml.attributes();
      if (xml.name() == QLatin1String("numFmt")) {
        codes.insert(a.value(QStringLiteral("numFmtId")).toInt(),
                     a.value(QStringLiteral("formatCode")).toString());
      } else if (xml.name() == QLatin1String("cellXfs")) {
        inCellFormats = true;
      } else if (xml.name() == QLatin1String("xf") && inCellFormats) {
        const int id = a.value(QStringLiteral("numFmtId")).toInt();
        out.dateParts.push_back(datePartsOf(id, codes.value(id)));
      }
    } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
      inCellFormats = false;
    }
  }
  failOn(xml, part);
  return out;
}

// A number under a date or time format as the spreadsheet shows it:
// "2024-03-01", "2024-03-01 14:30", "14:30:05"; none when it is no such
// number.
std::optional<QString> dateText(const QString& number, unsigned char parts, bool date1904) {
  bool ok = false;
  const double serial = number.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(serial) || serial < 0 || serial >= 2958466) return std::nullopt;
  qint64 days = qint64(std::floor(serial));
  qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  QDate date;
  if (date1904)
    date = QDate(1904, 1, 1).addDays(days);
  else
    // The 1900 system counts a 29 February 1900 that never was.
    date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
  const QTime time = QTime(0, 0).addSecs(int(seconds));
  const QString timeText =
      time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
  if (!(parts & datePart) || (!date1904 && days == 0)) return timeText;
  const QString dateString = date.toString(QStringLiteral("yyyy-MM-dd"));
  if ((parts & timePart) && seconds != 0) return dateString + u' ' + timeText;
  return dateString;
}

std::vector<QStringList> sheetRows(zip_t* zip, const QString& part, const QStringList& shared,
                                   const CellStyles& styles) {
  std::vector<QStringList> rows;
  const std::optional<QByteArray> bytes = readPart(zip, part);
  if (!bytes) throw WorkbookError("The workbook has no part " + part.toStdString());
  QXmlStreamReader xml(*bytes);
  int rowNumber = 0;  // of the row being read
  int nextColumn = 1;
  auto put = [&rows, &part](int row, int column, const QString& text) {
    if (text.isEmpty()) return;
    if (row > kMaxSheetRows)
      throw WorkbookError("The sheet part " + part.toStdString() + " has more than " +
                          std::to_string(kMaxSheetRows - 1) + " rows");
    if (text.size() > kMaxCellChars)
      throw WorkbookError("A cell of the sheet part " + part.toStdString() + " holds more than " +
                          std::to_string(kMaxCellChars) + " characters");
    if (int(rows.size()) < row) rows.resize(size_t(row));
    QStringList& cells = rows[size_t(row - 1)];
    while (cells.size() < column) cells << QString();
    cells[column - 1] = text;
  };
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("row")) {
      bool ok = false;
      const int r = xml.attributes().value(QStringLiteral("r")).toInt(&ok);
      rowNumber = ok && r > 0 && r <= 1048576 ? r : rowNumber + 1;
      nextColumn = 1;
    } else if (xml.name() == QLatin1String("c")) {
      const auto a = xml.attributes();
      int column = nextColumn, row = std::max(rowNumber, 1);
      const QStringView ref = a.value(QStringLiteral("r"));
      if (!ref.isEmpty()) {
        int c = 0, r = 0;
        if (!parseReference(ref, c, r))
          throw WorkbookError("The sheet part " + part.toStdString() + " has a bad cell reference");
        column = c;
        row = r;
      }
      nextColumn = column + 1;
      const QString type = a.value(QStringLiteral("t")).toString();
      bool styled = false;
      const int style = a.value(QStringLiteral("s")).toInt(&styled);
      QString value, inlineText;
      bool hasInline = false;
      int depth = 1;
      while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        if (xml.isStartElement()) {
          if (xml.name() == QLatin1String("v")) {
            value = xml.readElementText();
          } else if (xml.name() == QLatin1String("is")) {
            inlineText = stringItem(xml);
            hasInline = true;
          } else {
            ++depth;
          }
        } else if (xml.isEndElement()) {
          --depth;
        }
      }
      QString text;
      if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= shared.size())
          throw WorkbookError("The sheet part " + part.toStdString() + " names a missing shared string");
        text = shared[index];
      } else if (type == QLatin1String("inlineStr")) {
        text = hasInline ? inlineText : value;
      } else if (type == QLatin1String("b")) {
        text = value.trimmed() == QLatin1String("1") ? QStringLiteral("true") : QStringLiteral("false");
      } else {
        text = value;  // numbers, formula results ("str"), errors
        // A date is stored as its day number; the user sees the date.
        if ((type.isEmpty() || type == QLatin1String("n")) && styled && style >= 0 &&
            size_t(style) < styles.dateParts.size() && styles.dateParts[size_t(style)] != noDate)
          text = dateText(value, styles.dateParts[size_t(style)], styles.date1904).value_or(value);
      }
      put(row, column, text);
    }
  }
  failOn(xml, part);
  return rows;
}

// The writer prints a whole number as "15"; readers then take it for an
// integer. Every numeric cell of the sheets is rewritten as a decimal
// ("15.0"), as the exchange stores prices: floating-point numbers.
QByteArray decimalNumbers(const QByteArray& sheetXml) {
  static const QRegularExpression wholeNumber(
      QStringLiteral("(<c r=\"[A-Z]+[0-9]+\"(?: s=\"[0-9]+\")?><v>-?[0-9]+)</v>"));
  QString text = QString::fromUtf8(sheetXml);
  text.replace(wholeNumber, QStringLiteral("\\1.0</v>"));
  return text.toUtf8();
}

void rewriteNumbers(const QString& path) {
  const platform::ZipFunctions& zipLib = platform::zipFunctions();
  int error = 0;
  const QByteArray native = QFile::encodeName(path);
  zip_t* zip = zipLib.zip_open(native.constData(), 0, &error);
  if (!zip) throw WorkbookError("The written workbook cannot be opened again");
  std::vector<QByteArray> keep;  // the new parts live until the archive is written
  try {
    const zip_int64_t n = zipLib.zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const QString name = QString::fromUtf8(zipLib.zip_get_name(zip, zip_uint64_t(i), 0));
      if (!name.startsWith(QLatin1String("xl/worksheets/")) || !name.endsWith(QLatin1String(".xml")))
        continue;
      const std::optional<QByteArray> part = readPart(zip, name);
      if (!part) continue;
      keep.push_back(decimalNumbers(*part));
      zip_source_t* source =
          zipLib.zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
      if (!source || zipLib.zip_file_replace(zip, zip_uint64_t(i), source, 0) != 0) {
        if (source) zipLib.zip_source_free(source);
        throw WorkbookError("The written workbook cannot be finished");
      }
    }
  } catch (...) {
    zipLib.zip_discard(zip);
    throw;
  }
  if (zipLib.zip_close(zip) != 0) {
    const std::string why = zipLib.zip_strerror(zip);
    zipLib.zip_discard(zip);
    throw WorkbookError("The written workbook cannot be finished: " + why);
  }
}

}  // namespace

QByteArray writeWorkbook(const std::vector<SheetOut>& sheets) {
  QTemporaryDir dir(platform::privateTempFolder() + QStringLiteral("/workbook_XXXXXX"));
  if (!dir.isValid())
    throw WorkbookError("No temporary folder for the workbook: " + dir.errorString().toStdString());
  const QString path = dir.filePath(QStringLiteral("workbook.xlsx"));
  const QByteArray nativePath = QFile::encodeName(path);
  const platform::XlsxFunctions& xlsx = platform::xlsxFunctions();
  lxw_workbook* book = xlsx.workbook_new(nativePath.constData());
  if (!book) throw WorkbookError("The workbook could not be started");
  try {
    for (const SheetOut& s : sheets) {
      const QByteArray name = s.name.toUtf8();
      lxw_worksheet* sheet = xlsx.workbook_add_worksheet(book, name.constData());
      if (!sheet) throw WorkbookError("The sheet " + name.toStdString() + " could not be added");
      for (size_t r = 0; r < s.rows.size(); ++r) {
        if (r >= LXW_ROW_MAX) throw WorkbookError("Too many rows for one sheet");
        for (size_t c = 0; c < s.rows[r].size(); ++c)
          writeCell(xlsx, sheet, lxw_row_t(r), lxw_col_t(c), s.rows[r][c]);
      }
    }
  } catch (...) {
    xlsx.workbook_close(book);
    throw;
  }
  check(xlsx, xlsx.workbook_close(book), "The workbook could not be written");
  rewriteNumbers(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw WorkbookError("The written workbook cannot be read back: " + file.errorString().toStdString());
  return file.readAll();
}

WorkbookData readWorkbook(const QByteArray& bytes) {
  ZipArchive archive;
  const platform::ZipFunctions& zipLib = archive.zipLib;
  zip_error_t error;
  zipLib.zip_error_init(&error);
  zip_source_t* source =
      zipLib.zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  if (!source) {
    zipLib.zip_error_fini(&error);
    throw WorkbookError("The file cannot be read");
  }
  archive.zip = zipLib.zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive.zip) {
    zipLib.zip_source_free(source);
    const std::string why = zipLib.zip_error_strerror(&error);
    zipLib.zip_error_fini(&error);
    throw WorkbookError("The file is not an Excel workbook (" + why + ")");
  }
  zipLib.zip_error_fini(&error);
  if (zipLib.zip_get_num_entries(archive.zip, 0) > kMaxParts)
    throw WorkbookError("The workbook has too many parts");

  const QString workbookPart = officeDocument(archive.zip);
  const std::optional<QByteArray> workbook = readPart(archive.zip, workbookPart);
  if (!workbook) throw WorkbookError("The file is not an Excel workbook (no workbook part)");
  const std::vector<Relationship> rels = relationships(archive.zip, workbookPart);
  QHash<QString, QString> byId;
  QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
  QString stylesPart = QStringLiteral("xl/styles.xml");
  for (const Relationship& r : rels) {
    byId.insert(r.id, r.target);
    if (r.type.endsWith(QLatin1String("/sharedStrings"))) sharedPart = r.target;
    if (r.type.endsWith(QLatin1String("/styles"))) stylesPart = r.target;
  }

  struct Listed {
    QString name, part;
  };
  std::vector<Listed> listed;
  bool date1904 = false;
  QXmlStreamReader xml(*workbook);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("workbookPr")) {
      const QStringView flag = xml.attributes().value(QStringLiteral("date1904"));
      date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
    } else if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
      const auto a = xml.attributes();
      QString id;
      for (const QXmlStreamAttribute& attribute : a)
        if (attribute.name() == QLatin1String("id")) id = attribute.value().toString();
      QString part = byId.value(id);
      if (part.isEmpty()) {
        // A workbook without relationships: the conventional part names.
        part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(listed.size() + 1);
      }
      listed.push_back({a.value(QStringLiteral("name")).toString(), part});
    }
  }
  failOn(xml, workbookPart);

  const QStringList shared = sharedStrings(archive.zip, sharedPart);
  CellStyles styles = cellStyles(archive.zip, stylesPart);
  styles.date1904 = date1904;

  WorkbookData out;
  for (const Listed& l : listed)
    out.sheets.push_back({l.name, sheetRows(archive.zip, l.part, shared, styles)});
  return out;
}

}  // namespace catalog
