#include <app/ui/controls_text_field.h>

#include <app/i18n/app_locale.h>
#include <app/ui/text.h>
#include <app/ui/theme.h>
#include <app/ui_base/controls_icons.h>
#include <app/ui_base/fonts.h>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {
constexpr int kFieldPadH = 12;
constexpr int kFieldPadV = 14;
constexpr qreal kRadius = 4;
constexpr int kCaretRoom = 2;

// How far below the edit's own placement the shown line belongs for its box
// (the ascent and descent of the faces that draw it) to sit in the middle.
// The edit centres a box as tall as the font's first face or the text's
// bounding box, then lifts the line by what its ascent exceeds the first
// face's; a line drawn by taller faces (Arabic, Bangla) ends up high by
// about that excess. The sum below is the edit's own placement, so that
// the correction is 0 for a line of the first face.
int centringShift(const QLineEdit* edit, const QMargins& margins) {
  const QString shown = edit->displayText();
  if (shown.isEmpty()) return 0;  // the edit centres its hint by the hint's box
  const QFont font = edit->font();
  const QFontMetrics metrics(font);
  QTextLayout layout(shown, font);
  QTextOption option;
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return 0;

  QStyleOptionFrame frame;
  frame.initFrom(edit);
  frame.rect = edit->contentsRect();
  frame.lineWidth =
      edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit) : 0;
  frame.state |= QStyle::State_Sunken;
  const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit).height() -
                   margins.top() - margins.bottom();

  const int box = std::max(metrics.boundingRect(shown).height(), metrics.height());
  const qreal placed = (room - box + 1) / 2 - (qRound(line.ascent()) - metrics.ascent()) + line.ascent();
  const qreal centred = (room - line.ascent() - line.descent()) / 2 + line.ascent();
  // Toward zero: half a pixel either way is the edit's own rounding.
  return int(centred - placed);
}

// Keeps one line edit aligned to its language and its line centred; lives
// as a child of the edit.
class LineEditAlignment : public QObject {
 public:
  explicit LineEditAlignment(QLineEdit* edit) : QObject(edit), edit_(edit), margins_(edit->textMargins()) {
    const Qt::Alignment alignment = edit->alignment();
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    // Only the leading (Qt::AlignLeft, which is Qt::AlignLeading) and
    // trailing sides turn with the direction.
    turns_ =
        !(alignment & Qt::AlignAbsolute) && (horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight);
    trailing_ = horizontal == Qt::AlignRight;
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this] { centre(); });
    apply();
  }

  void apply() {
    turn();
    centre();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::LayoutDirectionChange:
        turn();
        break;
      case QEvent::FontChange:
      case QEvent::Resize:
        centre();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The line edit takes its paragraph's direction from the text itself, and
  // an empty one none at all: its caret would stand at the left in every
  // language. An alignment to a fixed side puts caret, hint and text on the
  // side where the language starts.
  void turn() {
    if (!turns_) return;
    const bool right = (edit_->layoutDirection() == Qt::RightToLeft) != trailing_;
    edit_->setAlignment((edit_->alignment() & Qt::AlignVertical_Mask) | Qt::AlignAbsolute |
                        (right ? Qt::AlignRight : Qt::AlignLeft));
  }

  void centre() {
    const int shift = centringShift(edit_, margins_);
    if (shift == shift_) return;
    shift_ = shift;
    // Both margins move, so the room for the line stays as tall.
    edit_->setTextMargins(margins_.left(), margins_.top() + shift, margins_.right(),
                          margins_.bottom() - shift);
  }

  QLineEdit* edit_;
  QMargins margins_;
  bool turns_ = false;
  bool trailing_ = false;
  int shift_ = 0;
};

}  // namespace

void alignLineEdit(QLineEdit* edit) {
  if (!edit) return;
  for (QObject* child : edit->children())
    if (auto* kept = dynamic_cast<LineEditAlignment*>(child)) {
      kept->apply();
      return;
    }
  new LineEditAlignment(edit);
}

CustomTextFromField::CustomTextFromField(const QString& hint, bool obscure, QWidget* parent)
    : QWidget(parent), hint_(hint), obscure_(obscure) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(kFieldPadH, 0, kFieldPadH, 0);
  row_->setSpacing(8);
  rebuildEditor();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    applyHint();
    updateHeight();
    update();
  });
}

QFont CustomTextFromField::textFont() { return type::body.font(); }

int CustomTextFromField::lineHeight(QString sample) {
  // Lines of Arabic script stand taller than Latin ones.
  sample.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const int latin = QFontMetrics(textFont()).lineSpacing();
  if (sample.isEmpty()) return latin;
  QTextLayout layout(sample, textFont());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return std::max(latin, int(std::ceil(line.height())));
}

QString CustomTextFromField::text() const {
  return line_ ? line_->text() : multi_ ? multi_->toPlainText() : QString();
}

void CustomTextFromField::setText(const QString& text) {
  if (line_)
    line_->setText(text);
  else if (multi_)
    multi_->setPlainText(text);
}

void CustomTextFromField::clear() { setText({}); }

QWidget* CustomTextFromField::editor() const {
  return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_);
}

bool CustomTextFromField::isFocused() const { return editor() && editor()->hasFocus(); }

void CustomTextFromField::setHint(const QString& hint) {
  hint_ = hint;
  applyHint();
  updateHeight();
}

void CustomTextFromField::setObscure(bool obscure) {
  obscure_ = obscure;
  rebuildEditor();
}

void CustomTextFromField::setKeyboardType(KeyboardType type) {
  keyboard_ = type;
  applyLook();
}

void CustomTextFromField::setFocusColor(std::optional<QColor> color) {
  focusColor_ = color;
  update();
}

QColor CustomTextFromField::focusColor() const { return focusColor_.value_or(ColorStyle::primary); }

void CustomTextFromField::setMinLines(int lines) {
  minLines_ = std::max(1, lines);
  maxLines_ = std::max(maxLines_, minLines_);
  rebuildEditor();
}

void CustomTextFromField::setMaxLines(int lines) {
  maxLines_ = std::max(1, lines);
  minLines_ = std::min(minLines_, maxLines_);
  rebuildEditor();
}

void CustomTextFromField::setPrefix(QWidget* widget) {
  if (prefix_) prefix_->deleteLater();
  prefix_ = widget;
  if (widget) row_->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void CustomTextFromField::setSuffix(QWidget* widget) {
  if (suffix_) suffix_->deleteLater();
  suffix_ = widget;
  if (widget) row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void CustomTextFromField::rebuildEditor() {
  const QString kept = text();
  const bool hadFocus = isFocused();
  delete line_;
  delete multi_;
  line_ = nullptr;
  multi_ = nullptr;

  // Hidden characters need one line; otherwise more than one line allowed
  // makes the field multi-line.
  const bool multiLine = !obscure_ && maxLines_ > 1;
  const int at = prefix_ ? 1 : 0;
  if (multiLine) {
    multi_ = new QPlainTextEdit(this);
    multi_->setFrameShape(QFrame::NoFrame);
    multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    multi_->setTabChangesFocus(true);
    // Room for the caret at either end of a line: at the right end of a
    // right-to-left line it would stand just outside the box.
    multi_->document()->setDocumentMargin(kCaretRoom);
    multi_->setPlainText(kept);
    connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
      updateHeight();
      Q_EMIT textChanged(text());
    });
    connect(multi_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateHeight(); });
    multi_->installEventFilter(this);
    row_->insertWidget(at, multi_, 1);
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setText(kept);
    line_->setEchoMode(obscure_ ? QLineEdit::Password : QLineEdit::Normal);
    connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) {
      update();  // the hint shows only while the field is empty
      Q_EMIT textChanged(t);
    });
    connect(line_, &QLineEdit::returnPressed, this, &CustomTextFromField::submitted);
    line_->installEventFilter(this);
    row_->insertWidget(at, line_, 1, Qt::AlignVCenter);
  }
  setFocusProxy(editor());
  applyLook();
  if (line_) alignLineEdit(line_);
  applyHint();
  updateHeight();
  if (hadFocus) editor()->setFocus();
}

void CustomTextFromField::applyLook() {
  QWidget* e = editor();
  e->setFont(textFont());
  QPalette pal = e->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, ColorStyle::text200);
  pal.setColor(QPalette::PlaceholderText, ColorStyle::text400);
  pal.setColor(QPalette::Disabled, QPalette::Text, ColorStyle::text400);
  e->setPalette(pal);
  e->setAutoFillBackground(false);
  // Under the application style sheet the palette alone does not keep the
  // editor see-through; its variant rule does.
  setVariant(e, "fieldEditor");
  if (multi_) {
    multi_->viewport()->setAutoFillBackground(false);
    alignMultiLine();
  }

  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (keyboard_) {
    case KeyboardType::text:
      break;
    case KeyboardType::number:
      hints = Qt::ImhDigitsOnly;
      break;
    case KeyboardType::phone:
      hints = Qt::ImhDialableCharactersOnly;
      break;
    case KeyboardType::emailAddress:
      hints = Qt::ImhEmailCharactersOnly;
      break;
    case KeyboardType::streetAddress:
      hints = Qt::ImhNoAutoUppercase;
      break;
    case KeyboardType::decimal:
      hints = Qt::ImhFormattedNumbersOnly;
      break;
  }
  if (obscure_) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  e->setInputMethodHints(hints);
}

void CustomTextFromField::applyHint() {
  // The one-line field draws its hint itself (see paintHint()); its editor
  // still names it to assistive tools.
  if (line_) line_->setAccessibleName(shownHint());
  if (multi_) multi_->setPlaceholderText(shownHint());
  update();
}

QString CustomTextFromField::shownHint() const { return hint_.isEmpty() ? QString() : translate(hint_); }

void CustomTextFromField::updateHeight() {
  int lines = 1;
  if (multi_) {
    // The plain-text layout measures its document in visual lines.
    const int count = std::max(multi_->document()->blockCount(),
                               qRound(multi_->document()->documentLayout()->documentSize().height()));
    lines = std::clamp(count, minLines_, maxLines_);
    multi_->setVerticalScrollBarPolicy(count > maxLines_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  }
  shownLines_ = lines;
  if (line_) {
    // A one-line field keeps the usual height; its editor takes the whole
    // inside, room for the taller line of any script, which alignLineEdit()
    // centres.
    setFixedHeight(std::max(48, 2 * kFieldPadV + QFontMetrics(textFont()).lineSpacing()));
    line_->setFixedHeight(height() - 4);
    return;
  }
  // A multi-line field is as tall as lines of its text or its hint, so that
  // it keeps its height when typing starts; its editor holds the lines on
  // show, centred in it.
  const QString hint = shownHint();
  const QString content = text();
  const int line = lineHeight(content + hint);
  const int shown = lineHeight(content.isEmpty() ? hint : content);
  setFixedHeight(std::max(48, 2 * kFieldPadV + lines * line));
  multi_->setFixedHeight(lines * shown + 2 * kCaretRoom);
  const int room = height() - multi_->height();
  row_->setContentsMargins(kFieldPadH, room / 2, kFieldPadH, room - room / 2);
}

QSize CustomTextFromField::sizeHint() const { return {240, height()}; }
QSize CustomTextFromField::minimumSizeHint() const { return {80, height()}; }

bool CustomTextFromField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  return QWidget::eventFilter(watched, event);
}

void CustomTextFromField::mousePressEvent(QMouseEvent* event) {
  if (editor() && isEnabled()) editor()->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

void CustomTextFromField::alignMultiLine() {
  // A plain-text document aligns its paragraphs to the left whatever the
  // widget's direction; lines start on the reading side as in a single-line
  // field.
  QTextOption option = multi_->document()->defaultTextOption();
  option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                                           : Qt::AlignLeft | Qt::AlignAbsolute);
  multi_->document()->setDefaultTextOption(option);
}

void CustomTextFromField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  if (event->type() == QEvent::LayoutDirectionChange) {
    if (multi_) alignMultiLine();
    applyHint();
  }
  QWidget::changeEvent(event);
}

void CustomTextFromField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = isEnabled() && isFocused();
  const qreal w = focused ? 2.0 : 1.0;
  const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  p.fillPath(shape, ColorStyle::background100);
  p.setPen(QPen(focused ? focusColor() : ColorStyle::text400, w));
  p.drawPath(shape);
  if (line_ && line_->text().isEmpty()) paintHint(p);
}

void CustomTextFromField::paintHint(QPainter& p) const {
  // The line edit would draw a hint of Arabic letters in a box as tall as
  // their face and put its caret at the top of that box, a few pixels above
  // the middle. Drawn here, under the transparent editor, the hint's line
  // sits in the middle by the faces it takes, the caret keeps the edit's
  // own line in the middle, and the hint reads in the language's direction
  // (an Urdu "VAT نمبر" right to left, like the labels around it) from the
  // side where the typed text starts.
  const QString hint = shownHint();
  if (hint.isEmpty()) return;
  // The edit keeps two pixels either side of its line.
  const QRect line = line_->geometry().marginsRemoved(line_->textMargins()).adjusted(2, 0, -2, 0);
  if (line.width() <= 0) return;
  p.save();
  p.setFont(line_->font());
  p.setPen(line_->palette().color(QPalette::PlaceholderText));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QTextOption option(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
  option.setTextDirection(layoutDirection());
  option.setWrapMode(QTextOption::NoWrap);
  const QString shown = QFontMetrics(line_->font()).elidedText(hint, Qt::ElideRight, line.width());
  p.drawText(QRectF(line.left(), line_->y(), line.width(), line_->height()), shown, option);
  p.restore();
}

CustomTextFromField* makeSearchField(const QString& hint, QWidget* parent) {
  auto* field = new CustomTextFromField(hint, false, parent);
  field->setObjectName(QStringLiteral("search"));
  auto* sign = new QLabel;
  sign->setPixmap(ui::iconPixmap(ui::IconKind::search, ui::ColorStyle::text200, ui::metrics::icon));
  field->setPrefix(sign);
  auto* clear = new QToolButton;
  clear->setObjectName(QStringLiteral("clearSearch"));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::PointingHandCursor);
  clear->setIcon(ui::makeIcon(ui::IconKind::close, ui::Palette::textMuted));
  clear->setVisible(false);
  field->setSuffix(clear);
  QObject::connect(clear, &QToolButton::clicked, field, [field] { field->clear(); });
  QObject::connect(field, &CustomTextFromField::textChanged, clear,
                   [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
  return field;
}

}  // namespace ui
