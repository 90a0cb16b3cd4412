#include <app/users/pin_change_form.h>

#include <app/ui/theme.h>
#include <app/ui/controls_buttons.h>
#include <app/ui/controls_icons.h>
#include <app/ui/controls_text_field.h>
#include <app/ui/fonts.h>
#include <app/ui/text.h>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace users {

PinFormFrame::PinFormFrame(const QString& title, QWidget* parent) : QWidget(parent) {
  ui::paintWhiteBackground(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(56);
  auto* barGrid = new QHBoxLayout(bar);
  barGrid->setContentsMargins(8, 0, 8, 0);
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("back"));
  back->setAutoRaise(true);
  back->setIconSize(QSize(24, 24));
  // The arrow points the way back in the reading direction.
  back->setIcon(QIcon(ui::iconPixmap(ui::IconKind::arrowBack, ui::ColorStyle::text100, 24, 2.0,
                                     QGuiApplication::layoutDirection() == Qt::RightToLeft)));
  back->setCursor(Qt::PointingHandCursor);
  back->setFixedSize(44, 44);
  back->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 22px; background: transparent; }"
                     "QToolButton:hover { background: #EEEEEE; }"
                     "QToolButton:pressed { background: #E0E0E0; }"));
  connect(back, &QToolButton::clicked, this, &PinFormFrame::backRequested);
  barGrid->addWidget(back);
  auto* titleText = new ui::Text(title, bar);
  titleText->setFont(ui::Fonts::font(20, QFont::DemiBold));
  titleText->setColor(ui::ColorStyle::text100);
  titleText->setAlignment(Qt::AlignCenter);
  barGrid->addWidget(titleText, 1);
  barGrid->addSpacing(44);  // keeps the title centred against the arrow
  column->addWidget(bar);

  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  auto* scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* formHost = new QWidget;
  formHost->setAutoFillBackground(true);
  formHost->setPalette(palette());  // the same white backdrop
  auto* centre = new QHBoxLayout(formHost);
  centre->setContentsMargins(24, 4, 24, 8);
  auto* formWidget = new QWidget(formHost);
  formWidget->setMaximumWidth(520);
  form_ = new QVBoxLayout(formWidget);
  form_->setContentsMargins(0, 0, 0, 0);
  form_->setSpacing(8);
  centre->addWidget(formWidget);
  scroll->setWidget(formHost);
  stack_->addWidget(scroll);

  auto* progressHost = new QWidget(body);
  auto* progressColumn = new QVBoxLayout(progressHost);
  auto* progress = new QProgressBar(progressHost);
  progress->setObjectName(QStringLiteral("busy"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedSize(160, 6);
  progressColumn->addWidget(progress, 0, Qt::AlignCenter);
  stack_->addWidget(progressHost);
  column->addWidget(body, 1);

  auto* bottom = new QWidget(this);
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setContentsMargins(24, 6, 24, 14);
  button_ = new ui::PrimaryButton(ui::ColorStyle::primary, 52, bottom);
  button_->setObjectName(QStringLiteral("submit"));
  button_->setCornerRadius(12);
  button_->setMaximumWidth(520);
  bottomRow->addWidget(button_);
  column->addWidget(bottom);
}

void PinFormFrame::setBusy(bool busy) {
  busy_ = busy;
  stack_->setCurrentIndex(busy ? 1 : 0);
}

ui::Text* PinFormFrame::addHeading(const QString& text, QVBoxLayout* into) {
  QVBoxLayout* form = into ? into : form_;
  auto* t = new ui::Text(text);
  t->setFont(ui::Fonts::font(20, QFont::Bold));
  t->setColor(ui::ColorStyle::text100);
  t->setWordWrap(true);
  form->addSpacing(4);
  form->addWidget(t);
  return t;
}

ui::Text* PinFormFrame::addText(const QString& text, QVBoxLayout* into) {
  QVBoxLayout* form = into ? into : form_;
  auto* t = new ui::Text(text);
  t->setFont(ui::Fonts::font(14));
  t->setColor(ui::ColorStyle::text200);
  t->setWordWrap(true);
  form->addWidget(t);
  form->addSpacing(6);
  return t;
}

ui::CustomTextFromField* PinFormFrame::addField(const QString& label, const QString& hint, bool obscure,
                                                QVBoxLayout* into) {
  QVBoxLayout* form = into ? into : form_;
  auto* l = new ui::Text(label);
  l->setFont(ui::Fonts::font(14, QFont::DemiBold));
  l->setColor(ui::ColorStyle::text100);
  form->addWidget(l);
  auto* field = new ui::CustomTextFromField(hint, obscure);
  form->addWidget(field);
  form->addSpacing(4);
  return field;
}

void PinFormFrame::addDivider(QVBoxLayout* into) {
  QVBoxLayout* form = into ? into : form_;
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  form->addSpacing(4);
  form->addWidget(line);
  form->addSpacing(8);
}

}  // namespace users
