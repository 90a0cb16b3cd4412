/*
 * Builds forms as a vertical stack in a column of limited width, centred in its place. Headings,
 * paragraphs, rows and dividers append the gap below them as layout spacing, while a labelled
 * field brings its gap in its own bottom margin. FormField keeps a hint line and an error line
 * under the field and shows at most one of them, deciding again from their texts after each
 * change.
 */
#include <app/ui/form_column.h>

#include <app/ui/controls_text_field.h>
#include <app/ui/text.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

namespace {

Text* styledText(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent) {
  auto* t = new Text(text, parent);
  t->setTextStyle(style.font(), color);
  return t;
}

}  // namespace

// ------------------------------------------------------------------ FormField

FormField::FormField(const QString& label, QWidget* field, QWidget* parent) : QWidget(parent), field_(field) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, FormColumn::kGroupGap);
  v->setSpacing(0);
  label_ = styledText(label, type::label, ColorStyle::text100, this);
  label_->setWordWrap(true);
  v->addWidget(label_);
  v->addSpacing(FormColumn::kLabelGap);
  // The field must not be null; from here on this group is its parent and deletes it.
  field->setParent(this);
  v->addWidget(field);
  hint_ = styledText(QString(), type::caption, ColorStyle::text200, this);
  hint_->setObjectName(QStringLiteral("hint"));
  hint_->setWordWrap(true);
  hint_->setContentsMargins(0, space::xs, 0, 0);
  v->addWidget(hint_);
  error_ = styledText(QString(), type::caption, ColorStyle::error, this);
  error_->setObjectName(QStringLiteral("error"));
  error_->setWordWrap(true);
  error_->setContentsMargins(0, space::xs, 0, 0);
  v->addWidget(error_);
  // Both lines start empty, so this first call hides them.
  showLines();
}

void FormField::setHint(const QString& hint) {
  hint_->setText(hint);
  showLines();
}

void FormField::setError(const QString& error) {
  error_->setText(error);
  showLines();
}

// The error line's own text is the state; there is no separate flag to keep in step.
bool FormField::hasError() const { return !error_->sourceText().isEmpty(); }

// The error wins: a hint set while an error stands is kept but hidden, and comes back once
// setError gets an empty text. Hiding an empty line also takes its top inset out of the layout.
void FormField::showLines() {
  error_->setVisible(hasError());
  hint_->setVisible(!hasError() && !hint_->sourceText().isEmpty());
}

// ----------------------------------------------------------------- FormColumn

FormColumn::FormColumn(QWidget* parent, int maxWidth) : QWidget(parent) {
  // The column grows with its place up to its width; what is left over is
  // shared on both sides.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The column takes all the room up to its width (stretch); only then do
  // the spacers on both sides (no stretch) share what is left.
  row->addStretch(0);
  inner_ = new QWidget(this);
  // With a maxWidth of 400, a place 300 wide gives the column all 300; one 600 wide gives it 400
  // and leaves 100 on each side.
  inner_->setMaximumWidth(maxWidth);
  column_ = new QVBoxLayout(inner_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  row->addWidget(inner_, 1);
  row->addStretch(0);
}

Text* FormColumn::addHeading(const QString& text) {
  auto* t = styledText(text, type::title, ColorStyle::text100, inner_);
  t->setWordWrap(true);
  column_->addWidget(t);
  column_->addSpacing(kLabelGap);
  return t;
}

Text* FormColumn::addParagraph(const QString& text) {
  auto* t = styledText(text, type::body, ColorStyle::text200, inner_);
  t->setWordWrap(true);
  column_->addWidget(t);
  column_->addSpacing(kGroupGap);
  return t;
}

FormField* FormColumn::addField(const QString& label, QWidget* field) {
  auto* group = new FormField(label, field, inner_);
  column_->addWidget(group);
  return group;
}

CustomTextFromField* FormColumn::addTextField(const QString& label, const QString& hint, bool obscure) {
  // Created without a parent; the FormField made by addField adopts it.
  auto* field = new CustomTextFromField(hint, obscure);
  addField(label, field);
  return field;
}

Text* FormColumn::addRow(const QString& label, QWidget* control) {
  auto* line = new QWidget(inner_);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(space::m);
  auto* text = styledText(label, type::label, ColorStyle::text100, line);
  text->setWordWrap(true);
  // The stretch gives the label all the spare width, which pushes the control to the end of the
  // line.
  h->addWidget(text, 1);
  control->setParent(line);
  h->addWidget(control, 0, Qt::AlignVCenter);
  column_->addWidget(line);
  // This gap is a layout item of its own, so hiding the row's widget does not remove it, unlike
  // the gap inside a FormField.
  column_->addSpacing(kGroupGap);
  return text;
}

QWidget* FormColumn::addDivider() {
  auto* rule = new QFrame(inner_);
  // The frame draws nothing itself; its look is left to the "divider" variant.
  rule->setFrameShape(QFrame::NoFrame);
  setVariant(rule, "divider");
  column_->addWidget(rule);
  column_->addSpacing(kGroupGap);
  return rule;
}

void FormColumn::addWidget(QWidget* widget, Qt::Alignment alignment) {
  widget->setParent(inner_);
  column_->addWidget(widget, 0, alignment);
}

void FormColumn::addSpacing(int size) { column_->addSpacing(size); }

void FormColumn::addStretch(int stretch) { column_->addStretch(stretch); }

}  // namespace ui
