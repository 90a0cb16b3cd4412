/*
 * Builds the application's Qt style sheet as one string and sets the process-wide look: Fusion
 * style, palette, fonts, then the sheet. Widgets take part through dynamic properties: setVariant
 * writes "variant" and "tone", and the selectors match those exact strings, so the spelling must
 * agree on both sides. toneOf turns a colour into a tone name from the same table that generates
 * the toned rules. The sheet is built on first use and kept. The theme needs a running
 * QApplication and is applied once per process; later calls can only add the fonts.
 */
#include <app/ui/theme.h>

#include <app/ui_base/fonts.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// A colour as the style sheet writes it, with its alpha.
QString css(const QColor& c) {
  // Alpha goes out as an integer from 0 to 255, one of the forms Qt style sheets accept, not as a
  // CSS fraction.
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
QString css(const QColor& c, qreal opacity) { return css(withOpacity(c, opacity)); }
QString px(qreal v) { return QString::number(v) + QStringLiteral("px"); }

// One entry feeds the text action, address box and outlined login button rules as well as toneOf,
// so a new tone reaches them all from this table.
struct Tone {
  const char* name;
  // toneOf compares this with ==, which includes alpha: a translucent copy of a tone's colour does
  // not match.
  QColor color;
};

// The colours a text action or an outlined button may carry.
const Tone kTones[] = {
    {"primary", ColorStyle::primary},   {"error", ColorStyle::error},
    {"login", Palette::loginGreen},     {"text", ColorStyle::text100},
    {"tertiary", ColorStyle::tertiary}, {"information", ColorStyle::information},
};

QString buildStyleSheet() {
  QString s;
  // Rules are appended in call order, and that order matters: among matching rules of equal
  // specificity Qt lets the last one win. An attribute test and a pseudo-state weigh the same, so
  // [tone=...] ties with :disabled.
  auto rule = [&s](const QString& selector, const QString& body) {
    s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
  };

  // Round flat buttons of a page's top bar, on light bars and on coloured ones.
  rule(QStringLiteral("QToolButton[variant=\"barButton\"]"),
       QStringLiteral("border: none; border-radius: %1; background: transparent;")
           .arg(px(metrics::barButton / 2.0)));
  rule(QStringLiteral("QToolButton[variant=\"barButton\"]:hover, QToolButton[variant=\"barButton\"]:focus"),
       QStringLiteral("background: %1;").arg(css(Palette::ink, 0.06)));
  // Stays after the hover rule: a button pressed with the mouse is hovered too, both selectors
  // weigh the same, and the later one decides.
  rule(QStringLiteral("QToolButton[variant=\"barButton\"]:pressed"),
       QStringLiteral("background: %1;").arg(css(Palette::ink, 0.12)));
  // The extra tone test makes these selectors outrank the plain bar button ones, so this wash
  // replaces the ink one.
  rule(QStringLiteral("QToolButton[variant=\"barButton\"][tone=\"onColor\"]:hover, "
                      "QToolButton[variant=\"barButton\"][tone=\"onColor\"]:focus"),
       QStringLiteral("background: %1;").arg(css(ColorStyle::background100, 0.12)));
  rule(QStringLiteral("QToolButton[variant=\"barButton\"][tone=\"onColor\"]:pressed"),
       QStringLiteral("background: %1;").arg(css(ColorStyle::background100, 0.22)));

  // Text actions of dialogs and message bars: the label in the tone's
  // colour, a faint wash of it under the pointer.
  rule(QStringLiteral("QPushButton[variant=\"textAction\"]"),
       QStringLiteral("background: transparent; border: none; padding: %1 %2; border-radius: %3;")
           .arg(px(space::s), px(space::m), px(space::xl)));
  // Padding and radius come from the untoned rule above, so the loop adds colours only. Pressed
  // follows hover for the same reason as on the bar buttons.
  for (const Tone& t : kTones) {
    const QString sel = QStringLiteral("QPushButton[variant=\"textAction\"][tone=\"%1\"]").arg(t.name);
    rule(sel, QStringLiteral("color: %1;").arg(css(t.color)));
    rule(sel + QStringLiteral(":hover"), QStringLiteral("background: %1;").arg(css(t.color, 0.08)));
    rule(sel + QStringLiteral(":pressed"), QStringLiteral("background: %1;").arg(css(t.color, 0.16)));
  }
  // Written by hand outside kTones, so toneOf cannot return "onDark"; it has to be named directly.
  // The second attribute test lets its padding and radius override those of the general text
  // action.
  rule(QStringLiteral("QPushButton[variant=\"textAction\"][tone=\"onDark\"]"),
       QStringLiteral("color: %1; padding: %2 %3; border-radius: %4;")
           .arg(css(Palette::snackBarAction), px(space::xs + 2), px(space::s), px(radius::s)));
  rule(QStringLiteral("QPushButton[variant=\"textAction\"][tone=\"onDark\"]:hover"),
       QStringLiteral("background: %1;").arg(css(ColorStyle::background100, 0.08)));

  // A value shown large in a framed box (an address to type elsewhere).
  for (const Tone& t : kTones) {
    // %1 occurs twice, so the text and the frame share the tone's colour, over a fill of the same
    // colour at 0.08.
    rule(QStringLiteral("QLabel[variant=\"addressBox\"][tone=\"%1\"]").arg(t.name),
         QStringLiteral("color: %1; background: %2; border: 2px solid %1; border-radius: %3; padding: %4;")
             .arg(css(t.color), css(t.color, 0.08), px(radius::xl), px(space::m)));
  }

  // The login's buttons: filled, or outlined in a tone; grey while disabled.
  const QString loginBox =
      QStringLiteral("border-radius: %1; padding: 0 %2; border: 1.5px solid %3;").arg(px(radius::l), px(14));
  // loginBox has had %1 and %2 filled and still carries %3. QString::arg with one value replaces
  // the lowest marker left, so loginBox.arg(colour) sets just the border, and one template serves
  // filled and outlined buttons.
  rule(QStringLiteral("QPushButton[variant=\"loginFilled\"]"),
       QStringLiteral("background: %1; color: %2; ")
               .arg(css(Palette::loginGreen), css(ColorStyle::background100)) +
           loginBox.arg(css(Palette::loginGreen)));
  // darker(112) divides the colour's HSV value by 1.12, leaving about 89 % of its brightness.
  rule(QStringLiteral("QPushButton[variant=\"loginFilled\"]:pressed"),
       QStringLiteral("background: %1;").arg(css(Palette::loginGreen.darker(112))));
  for (const Tone& t : kTones) {
    const QString sel = QStringLiteral("QPushButton[variant=\"loginOutline\"][tone=\"%1\"]").arg(t.name);
    // Only the green tone gets a lighter border than its text; the other tones use one colour for
    // both.
    const QColor border = t.color == Palette::loginGreen ? Palette::loginGreenLight : t.color;
    rule(sel,
         QStringLiteral("background: %1; color: %2; ").arg(css(ColorStyle::background100), css(t.color)) +
             loginBox.arg(css(border)));
    rule(sel + QStringLiteral(":pressed"), QStringLiteral("background: %1;").arg(css(t.color, 0.08)));
  }
  // Must come after the outline loop. [variant][tone] and [variant]:disabled have equal
  // specificity, so placed earlier this rule would lose to the toned colours and a disabled
  // outlined button would not turn grey.
  rule(QStringLiteral("QPushButton[variant=\"loginFilled\"]:disabled, "
                      "QPushButton[variant=\"loginOutline\"]:disabled"),
       QStringLiteral("background: %1; color: %2; border-color: %1;")
           .arg(css(Palette::divider), css(Palette::textDisabled)));

  // The login's text fields.
  rule(QStringLiteral("QLineEdit[variant=\"loginField\"]"),
       QStringLiteral("background: %1; border: 1.5px solid %2; border-radius: %3; padding: 0 %4; color: %5;"
                      " lineedit-password-character: 8226;")
           .arg(css(ColorStyle::background100), css(Palette::loginGreenLight), px(radius::l), px(10),
                css(ColorStyle::text100)));
  // Sets the colour alone. A second :focus rule below sets the width; both apply because they
  // declare different properties.
  rule(QStringLiteral("QLineEdit[variant=\"loginField\"]:focus"),
       QStringLiteral("border-color: %1;").arg(css(Palette::loginGreen)));
  rule(QStringLiteral("QLineEdit[variant=\"loginField\"]:disabled"),
       QStringLiteral("background: %1; color: %2;")
           .arg(css(ColorStyle::background200), css(Palette::textDisabled)));
  // The focused login field's mark is as wide as every focused field's, so
  // it reads at the compact login size too.
  rule(QStringLiteral("QLineEdit[variant=\"loginField\"]:focus"),
       QStringLiteral("border-width: %1;").arg(px(metrics::focusLine)));

  // A drop-down list drawn like the form's text fields; its arrow is painted
  // by the widget at the end side, so the text keeps clear of that side.
  const QString dropBody =
      QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4; combobox-popup: 0;")
          .arg(css(ColorStyle::background100), css(ColorStyle::text200), css(ColorStyle::text400),
               px(radius::s));
  // Padding runs top, right, bottom, left: 40px on the right is the room for the painted arrow,
  // 12px on the left the text's inset.
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"]"),
       dropBody + QStringLiteral(" padding: 0 40px 0 12px;"));
  // The border grows from 1px to 2px, so each side's padding gives up 1px: 1 + 40 equals 2 + 39
  // and 1 + 12 equals 2 + 11. The text does not shift when focus arrives.
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"]:focus"),
       QStringLiteral("border: 2px solid %1; padding: 0 39px 0 11px;").arg(css(ColorStyle::primary)));
  // Mirrors the padding. It ties in specificity with the :focus rule above and, coming later,
  // overrides that rule's padding as well, so right-to-left needs its own focused padding next.
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"][rtl=\"true\"]"),
       QStringLiteral("padding: 0 12px 0 40px;"));
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"][rtl=\"true\"]:focus"),
       QStringLiteral("padding: 0 11px 0 39px;"));
  // Collapses the style's own drop-down button, and the next rule its arrow, so neither takes room
  // nor shows beside the painted one.
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"]::drop-down"),
       QStringLiteral("border: none; width: 0px;"));
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"]::down-arrow"),
       QStringLiteral("image: none; width: 0px;"));
  // A descendant selector: it reaches the popup list that belongs to the combo box, without a
  // variant on the list itself.
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"] QAbstractItemView"),
       QStringLiteral("background: %1; color: %2; border: 1px solid %3; selection-background-color: %4;"
                      " selection-color: %5; outline: 0; padding: 4px 0;")
           .arg(css(ColorStyle::background100), css(ColorStyle::text200), css(ColorStyle::text400),
                css(ColorStyle::primary, 0.15), css(ColorStyle::text100)));
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"] QAbstractItemView::item"),
       QStringLiteral("min-height: 36px; padding-left: %1; padding-right: %1; background: %2;")
           .arg(px(space::m), css(ColorStyle::background100)));
  // Repeats the selection colours at item level, because the item rule above gives rows a fill of
  // their own; the added :selected makes this one win.
  rule(QStringLiteral("QComboBox[variant=\"formDropDown\"] QAbstractItemView::item:selected"),
       QStringLiteral("background: %1; color: %2;")
           .arg(css(ColorStyle::primary, 0.15), css(ColorStyle::text100)));

  // A search box: a white rounded field with a borderless line edit in it.
  rule(QStringLiteral("QFrame[variant=\"searchBox\"]"),
       QStringLiteral("background: %1; border-radius: %2;")
           .arg(css(ColorStyle::background100), px(radius::xl)));
  // The editor inside a form's text field: the field draws box, border and
  // hint around it, so the editor itself is see-through; its colours stay
  // those of its palette.
  rule(QStringLiteral("QLineEdit[variant=\"fieldEditor\"], QPlainTextEdit[variant=\"fieldEditor\"], "
                      "QTextEdit[variant=\"fieldEditor\"]"),
       QStringLiteral("background: transparent; border: none;"));
  rule(QStringLiteral("QLineEdit[variant=\"bare\"]"),
       QStringLiteral("background: transparent; border: none; color: %1;").arg(css(ColorStyle::text100)));

  // Thin overlay scroll bars of long pages.
  rule(QStringLiteral("QScrollBar[variant=\"thin\"]:vertical"),
       QStringLiteral("background: transparent; width: 8px; margin: 4px 1px 4px 1px;"));
  // The minimum height keeps the handle large enough to grab when the page is very long.
  rule(QStringLiteral("QScrollBar[variant=\"thin\"]::handle:vertical"),
       QStringLiteral("background: %1; border-radius: 3px; min-height: 40px;").arg(css(Palette::ink, 0.22)));
  rule(QStringLiteral("QScrollBar[variant=\"thin\"]::handle:vertical:hover"),
       QStringLiteral("background: %1;").arg(css(Palette::ink, 0.35)));
  // Zero height removes the arrow buttons at both ends, leaving their room to the handle's track.
  rule(QStringLiteral("QScrollBar[variant=\"thin\"]::add-line:vertical, "
                      "QScrollBar[variant=\"thin\"]::sub-line:vertical"),
       QStringLiteral("height: 0;"));
  rule(QStringLiteral("QScrollBar[variant=\"thin\"]::add-page:vertical, "
                      "QScrollBar[variant=\"thin\"]::sub-page:vertical"),
       QStringLiteral("background: transparent;"));

  // A rule between groups of a form.
  rule(QStringLiteral("QFrame[variant=\"divider\"]"),
       QStringLiteral("color: %1; background: %1; border: none; max-height: 1px; min-height: 1px;")
           .arg(css(Palette::divider)));

  // The dimmed window behind an open dialog.
  rule(QStringLiteral("QWidget#dialogBarrier"),
       QStringLiteral("background: %1;").arg(css(Palette::ink, 0.54)));

  // The edges of a page's bars.
  rule(QStringLiteral("QWidget[variant=\"topBar\"]"),
       QStringLiteral("background: %1; border-bottom: 1px solid %2;")
           .arg(css(ColorStyle::background100), css(Palette::divider)));
  rule(QStringLiteral("QWidget[variant=\"bottomBar\"]"),
       QStringLiteral("background: %1; border-top: 1px solid %2;")
           .arg(css(ColorStyle::background100), css(Palette::divider)));

  // White cards.
  rule(QStringLiteral("QFrame[variant=\"card\"]"),
       QStringLiteral("background: %1; border-radius: %2;")
           .arg(css(ColorStyle::background100), px(radius::card)));
  return s;
}

}  // namespace

// Returns the first exact match in table order. The pointer is to a string literal, so it stays
// valid and must not be freed.
const char* toneOf(const QColor& color) {
  for (const Tone& t : kTones)
    if (t.color == color) return t.name;
  return "text";
}

QString applicationStyleSheet() {
  // Built by the first caller; later calls share the same string, so colours are read only that
  // once.
  static const QString sheet = buildStyleSheet();
  return sheet;
}

namespace {

// Without a QApplication it returns before touching the flag, so a call made too early does not
// use up the one application and a later call still does the full work.
void applyThemeOnce(bool withFonts) {
  static bool applied = false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (applied) {
    if (withFonts) Fonts::install();
    return;
  }
  applied = true;
  // create returns null if the style is not available, and then the current style stays. setStyle
  // takes ownership of the object.
  if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  // Starts from the style just set, so roles not listed below keep its values. setColor without a
  // colour group writes the active, inactive and disabled groups alike.
  QPalette p = QApplication::style()->standardPalette();
  p.setColor(QPalette::Window, ColorStyle::background100);
  p.setColor(QPalette::Base, ColorStyle::background100);
  p.setColor(QPalette::Button, ColorStyle::background200);
  p.setColor(QPalette::Highlight, ColorStyle::primary);
  p.setColor(QPalette::HighlightedText, ColorStyle::background100);
  p.setColor(QPalette::Link, ColorStyle::primary);
  p.setColor(QPalette::WindowText, ColorStyle::text100);
  p.setColor(QPalette::Text, ColorStyle::text100);
  p.setColor(QPalette::ButtonText, ColorStyle::text100);
  p.setColor(QPalette::PlaceholderText, ColorStyle::text400);
  p.setColor(QPalette::ToolTipBase, ColorStyle::text100);
  p.setColor(QPalette::ToolTipText, ColorStyle::background100);
  QApplication::setPalette(p);
  if (withFonts) Fonts::install();
  // Comes last, so the rules are laid over the style, palette and fonts already in place.
  qApp->setStyleSheet(applicationStyleSheet());
}

}  // namespace

void applyTheme() { applyThemeOnce(true); }

// Marks the theme as applied too, so a later applyTheme() does nothing but install the fonts.
void applyThemeWithoutFonts() { applyThemeOnce(false); }

// Auto-fill paints the palette's Window role before the widget's own painting. Children may
// inherit the colour but do not fill with it unless they auto-fill themselves. The widget must not
// be null.
void paintBackground(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, color);
  widget->setPalette(pal);
}

void setVariant(QWidget* widget, const char* variant, const char* tone) {
  widget->setProperty("variant", QString::fromLatin1(variant));
  // A null tone leaves an earlier one in place: marking a widget again without a tone does not
  // clear it.
  if (tone) widget->setProperty("tone", QString::fromLatin1(tone));
  // Qt does not re-evaluate property selectors when a dynamic property changes. Taking the widget
  // out of the style and polishing it again makes the new variant's rules apply.
  if (widget->style()) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
  }
  widget->update();
}

}  // namespace ui
