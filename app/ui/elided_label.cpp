/*
 * Keeps one-line labels readable in a narrow place, in two ways. ElidedLabel holds the whole text
 * apart from the shown one and cuts it anew after a new text, size or font; its size hint is
 * measured from the whole text, so a cut label still asks for its full width. For other labels an
 * event filter compares the text's width with the room and changes nothing but the tooltip.
 */
#include <app/ui/elided_label.h>

#include <QEvent>
#include <QFontMetrics>

namespace ui {

namespace {

// Keeps the tooltip of a label in step with whether its text fits.
class CutTip : public QObject {
 public:
  explicit CutTip(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Paint:  // after a new text or a new language
      case QEvent::FontChange:
        update();
        break;
      default:
        break;
    }
    // The label still has to handle the event itself, so it is never swallowed here.
    return false;
  }

 private:
  void update() {
    const QString text = label_->text();
    const int room = label_->contentsRect().width() - 2 * label_->margin();
    const bool cut = QFontMetrics(label_->font()).horizontalAdvance(text) > room;
    const QString tip = cut ? text : QString();
    // This runs on each paint, so the tooltip is touched only when it differs.
    if (label_->toolTip() != tip) label_->setToolTip(tip);
  }

  QLabel* label_;
};

}  // namespace

void tipWhenCut(QLabel* label) {
  if (label && !label->findChild<CutTip*>(QString(), Qt::FindDirectChildrenOnly)) new CutTip(label);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  // The hint depends on the whole text, and the layout must hear of it even when the cut text
  // stays the same.
  updateGeometry();
  fit();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  const QMargins m = contentsMargins();
  return {fm.horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(),
          fm.height() + m.top() + m.bottom() + 2 * margin()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics fm(font());
  // The label may shrink to one wide letter and the ellipsis; a text narrower than that keeps its
  // own width as the minimum.
  return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("W…"))), sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}

void ElidedLabel::fit() {
  const int room = contentsRect().width() - 2 * margin();
  const QString shown = QFontMetrics(font()).elidedText(full_, Qt::ElideRight, std::max(0, room));
  // QLabel asks for a new layout on setText, and this also runs inside resizeEvent, so an
  // unchanged text is not set again.
  if (shown != QLabel::text()) QLabel::setText(shown);
  const QString tip = shown == full_ ? QString() : full_;
  if (toolTip() != tip) setToolTip(tip);
}

}  // namespace ui
