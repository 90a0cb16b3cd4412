#pragma once
// The look of the whole program in one place: every colour, text size,
// spacing, corner radius and style sheet rule. Screens, controls and printed
// documents name what they use from here; a literal anywhere else fails the
// tests (tools/check_theme.py).
//
//   auto* title = new ui::Text("Security", parent);
//   title->setTextStyle(ui::type::title, ui::Palette::text100);
//   layout->setSpacing(ui::space::m);

#include <QColor>
#include <QFont>
#include <QString>

namespace ui {

// The nine colours every screen shares by name.
struct ColorStyle {
  static inline const QColor primary{0x30, 0xA8, 0xCF};      // focus borders, most wide buttons
  static inline const QColor tertiary{0xFF, 0x14, 0x93};     // accent of form pages
  static inline const QColor information{0x5C, 0xAA, 0x4B};  // positive secondary actions
  static inline const QColor error{0xB6, 0x3A, 0x3A};        // destructive marks
  static inline const QColor text100{0x22, 0x22, 0x22};      // darkest text
  static inline const QColor text200{0x55, 0x55, 0x55};      // body text, subtitles
  static inline const QColor text400{0xBB, 0xBB, 0xBB};      // hints, borders, disabled
  static inline const QColor background100{0xFF, 0xFF, 0xFF};
  static inline const QColor background200{0xF5, 0xF5, 0xF5};
};

// The shared colours and every further colour a control, screen or printed
// document draws, each value under one name. Transparent shades are made
// with withOpacity() from these.
struct Palette : ColorStyle {
  // Lines and quiet surfaces.
  static inline const QColor divider{0xE0, 0xE0, 0xE0};  // bar edges, rules, disabled fills
  static inline const QColor hover{0xEE, 0xEE, 0xEE};    // hover wash of flat buttons, list rules
  static inline const QColor textDisabled{0x9E, 0x9E, 0x9E};
  static inline const QColor textMuted{0x75, 0x75, 0x75};
  static inline const QColor ink{0x00, 0x00, 0x00};  // shadows, scrims and ripples, always with an opacity

  // The small "Edit" button.
  static inline const QColor editButtonFill{0xEC, 0xFD, 0xFE};
  static inline const QColor editButtonBorder{0x30, 0xA7, 0xCE};

  // The dashboard's menu tiles.
  static inline const QColor tileTitle{0x17, 0x20, 0x33};
  static inline const QColor tileSubtitle{0x64, 0x74, 0x8B};
  static inline const QColor tileBorder{0x86, 0xEF, 0xAC};
  // The dashboard's section bar: the open section's wash, the badges, the
  // cloud heading.
  static inline const QColor hubBarSelected{0xE1, 0xF5, 0xFB};
  static inline const QColor hubBadge{0xEE, 0xF7, 0xFA};
  static inline const QColor hubGold{0xB8, 0x86, 0x0B};

  // The login screens.
  static inline const QColor loginGreen{0x2E, 0x7D, 0x32};
  static inline const QColor loginGreenLight{0xC8, 0xE6, 0xC9};  // field and key borders
  static inline const QColor loginGreenPale{0xE8, 0xF5, 0xE9};   // a pressed key
  static inline const QColor loginFrame{0x9C, 0xD6, 0x8F};       // the window's glowing edge
  static inline const QColor loginKeySign{0x44, 0x44, 0x44};     // the keypad's backspace sign

  // Chips and tags.
  static inline const QColor chipFill{0xE3, 0xF2, 0xFD};
  static inline const QColor chipText{0x0D, 0x47, 0xA1};

  // The users page: a staff card's badges, and the edit page's session
  // reset row while it is on.
  static inline const QColor statusActive{0x2E, 0x7D, 0x32};
  static inline const QColor statusInactive{0xC6, 0x28, 0x28};
  static inline const QColor statusLoggedIn{0x15, 0x65, 0xC0};
  static inline const QColor sessionReset{0xEF, 0x6C, 0x00};

  // The capture screens: the scanner's header band, guide frame and buttons,
  // the camera's backdrop and its flash sign at "always".
  static inline const QColor scannerBand{0x2E, 0x7D, 0x32};
  static inline const QColor scannerGuide{0xFF, 0xB3, 0x00};  // amber, also the lit torch button
  static inline const QColor scannerCancel{0xD3, 0x2F, 0x2F};
  static inline const QColor scannerCancelFill{0xFF, 0xEB, 0xEE};
  static inline const QColor cameraBackdrop{0x00, 0x00, 0x00};
  static inline const QColor cameraFlashOn{0xFF, 0xEB, 0x3B};

  // The checkout and the customer display: the highlighted option or
  // method, the split balance line (pending, matched, excess), the credit
  // notice, the write-off, the customer display's bar and waiting notice.
  static inline const QColor checkoutSelected{0x30, 0xA8, 0xCF};
  static inline const QColor checkoutSelectedWash{0xE1, 0xF5, 0xFB};
  static inline const QColor checkoutPending{0xD3, 0x2F, 0x2F};
  static inline const QColor checkoutMatched{0x2E, 0x7D, 0x32};
  static inline const QColor checkoutExcess{0xEF, 0x6C, 0x00};
  static inline const QColor checkoutNoticeFill{0xFF, 0xF8, 0xE1};
  static inline const QColor checkoutNoticeText{0x8D, 0x5B, 0x00};
  static inline const QColor displayBar{0x1E, 0x7F, 0xC2};
  static inline const QColor displayWaitingFill{0xE3, 0xF2, 0xFD};
  static inline const QColor displayWaitingText{0x0D, 0x47, 0xA1};

  // Toast and bottom message bar.
  static inline const QColor toastError{0xE5, 0x39, 0x35};
  static inline const QColor toastNormal{0x1E, 0x88, 0xE5};
  static inline const QColor snackBar{0x32, 0x32, 0x32};
  static inline const QColor snackBarAction{0x8F, 0xD3, 0xEA};

  // The red and green floating bars that tell a settings page's outcome.
  static inline const QColor messageError{0xD3, 0x2F, 0x2F};
  static inline const QColor messageSuccess{0x2E, 0x7D, 0x32};

  // A customer's account: billed amounts, received amounts, an amount due,
  // the period filter while it is on, and their pale washes.
  static inline const QColor ledgerDebit{0xD3, 0x2F, 0x2F};
  static inline const QColor ledgerCredit{0x2E, 0x7D, 0x32};
  static inline const QColor ledgerDue{0xEF, 0x6C, 0x00};
  static inline const QColor ledgerFilter{0x15, 0x65, 0xC0};
  static inline const QColor ledgerEdit{0xF5, 0x7C, 0x00};

  // Printed tickets: the ink and paper of painted lines, QR codes and logos.
  static inline const QColor receiptInk{0x00, 0x00, 0x00};
  static inline const QColor receiptPaper{0xFF, 0xFF, 0xFF};

  // PDF documents: ink, the dark grey of small print (amounts in words,
  // page numbers), rules and dashes, the band behind a table's heading and
  // the paper.
  static inline const QColor documentInk{0x00, 0x00, 0x00};
  static inline const QColor documentMuted{0x55, 0x55, 0x55};
  static inline const QColor documentRule{0x9E, 0x9E, 0x9E};
  static inline const QColor documentHeadingFill{0xEE, 0xEE, 0xEE};
  static inline const QColor documentPaper{0xFF, 0xFF, 0xFF};
  // The tinted A4 invoice: its title bar and field borders, the fill of
  // table headings and of the grand total, the grey of its table lines and
  // the fill of its field boxes.
  static inline const QColor documentSlate{0x37, 0x47, 0x4F};
  static inline const QColor documentSlateTint{0xCF, 0xD8, 0xDC};
  static inline const QColor documentLine{0xBD, 0xBD, 0xBD};
  static inline const QColor documentFieldFill{0xF5, 0xF5, 0xF5};
  // The coloured A4 invoice: its dark teal titles; the accent bar's teal
  // (also its field and totals borders), blue and amber (also the bar under
  // the QR code); the title band; the light blue of its fields and of every
  // second item row; its heading cells and its grand-total line.
  static inline const QColor documentTealDark{0x00, 0x4D, 0x40};
  static inline const QColor documentTeal{0x00, 0x69, 0x5C};
  static inline const QColor documentAccentBlue{0x19, 0x76, 0xD2};
  static inline const QColor documentAmber{0xFF, 0xA0, 0x00};
  static inline const QColor documentTealTint{0xE0, 0xF2, 0xF1};
  static inline const QColor documentBlueTint{0xE3, 0xF2, 0xFD};
  static inline const QColor documentTealHeading{0xB2, 0xDF, 0xDB};
  static inline const QColor documentHighlight{0xFF, 0xEC, 0xB3};
  // The detailed tax invoice: the blue of its header rule and heading
  // underlines, the grey of its reference headings, signature headings and
  // total bar, and the lighter grey behind its item-table heading row. Its
  // row rules are documentLine, its borders documentInk.
  static inline const QColor documentTaxBlue{0x22, 0x34, 0x9E};
  static inline const QColor documentTaxFill{0xE6, 0xE6, 0xE6};
  static inline const QColor documentTaxHeadingFill{0xF2, 0xF2, 0xF2};
  // The customer's ledger statement: the dark grey of the company's address
  // and contact, the grey of "Billed To:", the grid of its table and the
  // border of its closing balance.
  static inline const QColor statementCompanyInk{0x42, 0x42, 0x42};
  static inline const QColor statementCaption{0x61, 0x61, 0x61};
  static inline const QColor statementGrid{0xE0, 0xE0, 0xE0};
  static inline const QColor statementBalanceBorder{0x90, 0xCA, 0xF9};

  // The catalogue PDF: its title and section bars, the page numbers, the
  // cell border, the "No Image" box and its text, the price badge and the
  // category line.
  static inline const QColor catalogueAccent{0x03, 0xA9, 0xF4};
  static inline const QColor cataloguePageNumber{0x9E, 0x9E, 0x9E};
  static inline const QColor catalogueCellBorder{0xE0, 0xE0, 0xE0};
  static inline const QColor catalogueNoImageFill{0xEE, 0xEE, 0xEE};
  static inline const QColor catalogueNoImageInk{0x75, 0x75, 0x75};
  static inline const QColor cataloguePriceInk{0x2E, 0x7D, 0x32};
  static inline const QColor cataloguePriceFill{0xC8, 0xE6, 0xC9};
  static inline const QColor catalogueCategoryInk{0xE9, 0x1E, 0x63};

  // The Bluetooth printer page: the "Bluetooth is off" notice, the live
  // strip of the default printer while connected and its status dot.
  static inline const QColor bluetoothOffWash{0xFF, 0xEB, 0xEE};
  static inline const QColor liveWash{0xE8, 0xF5, 0xE9};
  static inline const QColor liveOn{0x2E, 0x7D, 0x32};
  static inline const QColor liveOff{0x9E, 0x9E, 0x9E};

  // The printer page: card borders, the tinted squares of its headers, the
  // chosen tile's wash and the ready mark.
  static inline const QColor cardBorder{0xE5, 0xE7, 0xEB};
  static inline const QColor readyGreen{0x16, 0xA3, 0x4A};
  static inline const QColor readyWash{0xDC, 0xFC, 0xE7};
  static inline const QColor choiceWash{0xE1, 0xF5, 0xFB};
  static inline const QColor noticeWash{0xFF, 0xF7, 0xED};
  static inline const QColor noticeText{0x9A, 0x34, 0x12};

  // Product, cart and category cards: the price, the food-type marks, the
  // selected category chip, the low-stock tag and the picture stand-in.
  static inline const QColor cardPrice{0x2E, 0x7D, 0x32};
  static inline const QColor vegMark{0x2E, 0x9E, 0x44};
  static inline const QColor nonVegMark{0xC6, 0x28, 0x28};
  static inline const QColor semiVegMark{0xF2, 0xB7, 0x05};
  static inline const QColor chipSelectedFill{0xD9, 0xF7, 0xE8};
  static inline const QColor chipSelectedBorder{0x61, 0x61, 0x61};
  static inline const QColor lowStockTag{0x7A, 0x4B, 0x22};
  static inline const QColor lowStockText{0xEE, 0xEE, 0xEE};
  static inline const QColor pictureStandIn{0xEE, 0xEE, 0xEE};

  // The main selling screen: the frame of each product card, the cart
  // panel's edge, the summary bar and the three checkout buttons.
  static inline const QColor sellCardFrame{0xFF, 0xE0, 0x82};
  static inline const QColor sellPanelEdge{0xD6, 0xD6, 0xD6};
  static inline const QColor sellSummaryFill{0xF1, 0xF8, 0xFB};
  static inline const QColor sellCashFill{0x2E, 0x7D, 0x32};
  static inline const QColor sellCardFill{0x15, 0x65, 0xC0};
  static inline const QColor sellPayFill{0x30, 0xA8, 0xCF};
  static inline const QColor sellRecordsFill{0x45, 0x5A, 0x64};

  // The older accounting books. On screen: the table's dark heading band,
  // the shaded total row, the odd rows, the heads' and totals' ink, and the
  // profit (tallied) and loss (mismatch) greens and reds. In their PDFs: the
  // company name, the address ink, the title band, the period box and its
  // border, the grid and the closing line.
  static inline const QColor bookHeadingBand{0x1E, 0x29, 0x3B};
  static inline const QColor bookTotalFill{0xE2, 0xE8, 0xF0};
  static inline const QColor bookOddRow{0xF8, 0xFA, 0xFC};
  static inline const QColor bookText{0x33, 0x41, 0x55};
  static inline const QColor bookTotalText{0x0F, 0x17, 0x2A};
  static inline const QColor bookProfit{0x2E, 0x7D, 0x32};
  static inline const QColor bookLoss{0xC6, 0x28, 0x28};
  static inline const QColor bookPdfCompany{0x0D, 0x47, 0xA1};
  static inline const QColor bookPdfAddress{0x42, 0x42, 0x42};
  static inline const QColor bookPdfBand{0x37, 0x47, 0x4F};
  static inline const QColor bookPdfPeriodFill{0xEE, 0xEE, 0xEE};
  static inline const QColor bookPdfPeriodBorder{0xBD, 0xBD, 0xBD};
  static inline const QColor bookPdfGrid{0xE0, 0xE0, 0xE0};
  static inline const QColor bookPdfClosing{0x75, 0x75, 0x75};

  // The selling screen's cloud badge (its tile and count pill) and the
  // cloud orders screen: the paid and pending status chips, the table chip,
  // the reviewed chip, the money ink and the scanner's caption panel.
  static inline const QColor cloudBadgeTile{0x2E, 0x7D, 0x32};
  static inline const QColor cloudBadgePill{0xD3, 0x2F, 0x2F};
  static inline const QColor cloudPaidChip{0x2E, 0x7D, 0x32};
  static inline const QColor cloudPendingChip{0xEF, 0x6C, 0x00};
  static inline const QColor cloudReviewedChip{0x75, 0x75, 0x75};
  static inline const QColor cloudTableChip{0xE3, 0xF2, 0xFD};
  static inline const QColor cloudMoney{0x2E, 0x7D, 0x32};
  static inline const QColor cloudScanPanel{0x00, 0x00, 0x00, 0xB3};

  // The day book: each kind's colour (sales blue, purchases orange,
  // receipts and the debit side green, payments, expenses and the credit
  // side red); in its PDF the period box, the empty-period line and the
  // net balance box of a debit (blue) or credit (orange) balance.
  static inline const QColor dayBookSale{0x19, 0x76, 0xD2};
  static inline const QColor dayBookPurchase{0xF5, 0x7C, 0x00};
  static inline const QColor dayBookDebit{0x38, 0x8E, 0x3C};
  static inline const QColor dayBookCredit{0xD3, 0x2F, 0x2F};
  static inline const QColor dayBookPdfPeriodFill{0xF5, 0xF5, 0xF5};
  static inline const QColor dayBookPdfPeriodBorder{0xBD, 0xBD, 0xBD};
  static inline const QColor dayBookPdfEmpty{0x9E, 0x9E, 0x9E};
  static inline const QColor dayBookPdfNetFill{0xE3, 0xF2, 0xFD};
  static inline const QColor dayBookPdfNetBorder{0x90, 0xCA, 0xF9};
  static inline const QColor dayBookPdfLossInk{0xE6, 0x51, 0x00};
  static inline const QColor dayBookPdfLossFill{0xFF, 0xF3, 0xE0};
  static inline const QColor dayBookPdfLossBorder{0xFF, 0xCC, 0x80};
  // The sundry balances: open amounts (dues, payables) red, advances
  // green, the date filter's mark while it is on, and the pale grounds of
  // the rows' badges.
  static inline const QColor sundryOpen{0xD3, 0x2F, 0x2F};
  static inline const QColor sundryAdvance{0x38, 0x8E, 0x3C};
  static inline const QColor sundryFilterOn{0xFF, 0x98, 0x00};
  static inline const QColor sundryOpenWash{0xFF, 0xEB, 0xEE};
  static inline const QColor sundryAdvanceWash{0xE8, 0xF5, 0xE9};
};

// `color` at `opacity` (0..1) of its own alpha.
QColor withOpacity(QColor color, qreal opacity);

// A size and weight of text, by role.
struct TextStyle {
  int size;  // logical pixels
  QFont::Weight weight = QFont::Normal;

  QFont font() const;
  constexpr TextStyle weighted(QFont::Weight w) const { return {size, w}; }
};

// The text scale. The sizes are the ones the screens are specified in.
namespace type {
inline constexpr TextStyle display{26, QFont::Bold};         // the big line of a result page
inline constexpr TextStyle headline{22, QFont::DemiBold};    // a page-wide message
inline constexpr TextStyle title{20, QFont::DemiBold};       // bar titles and form headings
inline constexpr TextStyle subtitle{18};                     // a result page's second line
inline constexpr TextStyle button{16, QFont::Medium};        // wide buttons
inline constexpr TextStyle bodyLarge{16, QFont::DemiBold};   // tile titles, the step of a bar
inline constexpr TextStyle body{14};                         // fields, paragraphs, hints
inline constexpr TextStyle label{14, QFont::Medium};         // the label above a field
inline constexpr TextStyle bodyStrong{14, QFont::DemiBold};  // dialog actions, toast text
inline constexpr TextStyle smallButton{13};                  // the small "Edit" button
inline constexpr TextStyle caption{12};                      // captions, badges
inline constexpr TextStyle micro{11};                        // the second line of menu tiles
inline constexpr TextStyle keypad{30, QFont::DemiBold};      // the login keypad's digits
// The login screens are fixed designs scaled to the window; these sizes are
// of the design and grow or shrink with it.
inline constexpr TextStyle loginTitle{34, QFont::Bold};   // the keypad screen's title
inline constexpr TextStyle loginHeader{30, QFont::Bold};  // the credential form's header band
inline constexpr TextStyle loginLabel{18, QFont::Bold};   // the label above a login field
inline constexpr TextStyle loginField{20};                // login fields and wide login buttons
inline constexpr TextStyle loginSmallButton{17};          // the Keyboard button
inline constexpr TextStyle lead{16};                      // an empty list's message
// The payment receipt's card: its address line and its closing line.
inline constexpr TextStyle receiptSmall{10};
inline constexpr TextStyle receiptFine{9};
// The cards' own sizes: the stand-by picture's line on a landscape card.
inline constexpr TextStyle tiny{8};
}  // namespace type

// Text sizes of PDF documents, in points (a PDF page is measured in
// points, not screen pixels).
namespace docType {
inline constexpr double title = 16;    // the company name atop a document
inline constexpr double heading = 14;  // a document's own title, its totals
inline constexpr double body = 11;     // rows and table cells
inline constexpr double small = 10;    // addresses, page numbers
inline constexpr double fine = 9;      // amounts in words, closing lines
}  // namespace docType

// The catalogue PDF's text sizes, in points.
namespace catalogueDocType {
inline constexpr double title = 26;       // "Restaurant Item Menu" atop each page
inline constexpr double section = 16;     // a category's bar
inline constexpr double name = 14;        // a product's name in its cell
inline constexpr double price = 12;       // the price badge
inline constexpr double pageNumber = 12;  // "Page n / N"
inline constexpr double category = 9;     // the category line of a cell
inline constexpr double small = 8;        // "No Image", the text under the bars
}  // namespace catalogueDocType

// Spacing steps: margins, gaps and paddings are one of these.
namespace space {
inline constexpr int xxs = 2;
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int m = 12;
inline constexpr int l = 16;
inline constexpr int xl = 20;
inline constexpr int xxl = 24;
inline constexpr int xxxl = 32;
inline constexpr int huge = 48;
}  // namespace space

// Corner radii.
namespace radius {
inline constexpr int s = 4;  // fields and form buttons
inline constexpr int m = 8;
inline constexpr int l = 10;     // login fields and buttons
inline constexpr int xl = 12;    // cards, the login frame
inline constexpr int tile = 14;  // dashboard tiles
inline constexpr int card = 16;  // toasts, dialogs, big cards
}  // namespace radius

// Sizes of the recurring pieces of a page.
namespace metrics {
inline constexpr int barHeight = 56;     // a page's top bar
inline constexpr int barButton = 40;     // the round back button in it
inline constexpr int icon = 24;          // icons of bars and rows
inline constexpr int formButton = 50;    // the wide button of a form
inline constexpr int formColumn = 560;   // the widest a form column grows
inline constexpr int fieldHeight = 48;   // a one-line text field
inline constexpr qreal hairline = 1.0;   // borders
inline constexpr qreal focusLine = 2.0;  // the border of a focused field
inline constexpr int listColumn = 720;   // the widest a list of rows grows
inline constexpr int brandMark = 56;     // the height of the brand picture atop a form
}  // namespace metrics

// The main selling screen's fixed sizes and its width classes.
namespace sell {
inline constexpr int headerHeight = 70;
inline constexpr int leadNarrow = 58;  // the header's reset area on a narrow window
inline constexpr int leadWide = 62;
inline constexpr int searchHeight = 46;
inline constexpr int stripHeight = 86;
inline constexpr int productTop = 92;  // where the product area starts below the body's top
inline constexpr int panelWidth = 340;
inline constexpr int panelWideWidth = 380;
inline constexpr int panelGap = 6;
inline constexpr int narrowBelow = 700;
inline constexpr int panelFrom = 900;
inline constexpr int widePanelFrom = 1200;
inline constexpr int cartButtonRight = 16;
inline constexpr int cartButtonBottom = 12;
inline constexpr int sheetButtonHeight = 64;
inline constexpr qreal sheetHeightShare = 0.92;
inline constexpr int cardGap = 4;
inline constexpr int rowGapLandscape = 4;
inline constexpr int rowGapPortrait = 16;
inline constexpr int frameRadiusLandscape = 10;
inline constexpr int frameRadiusPortrait = 16;
}  // namespace sell

}  // namespace ui
