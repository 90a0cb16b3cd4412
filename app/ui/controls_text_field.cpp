#include <app/ui/controls_text_field.h>

#include <app/i18n/app_locale.h>
#include <app/ui/theme.h>
#include <app/ui/fonts.h>
#include <app/ui/text.h>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {
constexpr int kPadH = 12;
constexpr int kPadV = 14;
constexpr qreal kRadius = 4;
}  // namespace

CustomTextFromField::CustomTextFromField(const QString& hint, bool obscure, QWidget* parent)
    : QWidget(parent), hint_(hint), obscure_(obscure) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(kPadH, 0, kPadH, 0);
  row_->setSpacing(8);
  rebuildEditor();
  connect(i18n::AppLocale::instance(), &i18n::AppLocale::languageChanged, this, [this] {
    applyHint();
    updateHeight();
    update();
  });
}

QFont CustomTextFromField::textFont() { return Fonts::font(14); }

int CustomTextFromField::lineHeight() const {
  // One line as laid out with the faces its text needs: lines of Arabic
  // script stand taller than Latin ones.
  const QString sample = text() + (hint_.isEmpty() ? QString() : translate(hint_));
  const bool tall = std::any_of(sample.begin(), sample.end(), [](QChar c) {
    return c.script() == QChar::Script_Arabic || c.script() == QChar::Script_Bengali;
  });
  const int latin = QFontMetrics(textFont()).lineSpacing();
  if (!tall) return latin;
  QTextLayout layout(QStringLiteral("Ag \u0639\u0631\u0628\u064A \u09AC\u09BE"), textFont());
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
    multi_->document()->setDocumentMargin(0);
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
    connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) { Q_EMIT textChanged(t); });
    connect(line_, &QLineEdit::returnPressed, this, &CustomTextFromField::submitted);
    line_->installEventFilter(this);
    row_->insertWidget(at, line_, 1, Qt::AlignVCenter);
  }
  setFocusProxy(editor());
  applyLook();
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
  const QString shown = hint_.isEmpty() ? QString() : translate(hint_);
  if (line_) line_->setPlaceholderText(shown);
  if (multi_) multi_->setPlaceholderText(shown);
}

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
  // A one-line editor centres any script within the usual height.
  const int line = multi_ ? lineHeight() : QFontMetrics(textFont()).lineSpacing();
  const int h = 2 * kPadV + lines * line;
  if (multi_) multi_->setFixedHeight(lines * line + 4);
  setFixedHeight(std::max(48, h));
  if (multi_)
    row_->setContentsMargins(kPadH, (height() - multi_->height()) / 2, kPadH,
                             (height() - multi_->height()) / 2);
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
  if (event->type() == QEvent::LayoutDirectionChange && multi_) alignMultiLine();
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
}

}  // namespace ui
