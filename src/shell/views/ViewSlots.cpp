#include "shell/views/ViewSlots.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

UnavailablePanel::UnavailablePanel(std::function<void()> close, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("unavailablePanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  auto* label = new QLabel(message(), this);
  label->setFont(FontToken::ui13());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* button = new TarnwickPlainButton(QStringLiteral("Close"), this);
  button->setObjectName(QStringLiteral("closeButton"));
  connect(button, &QAbstractButton::clicked, this, [close = std::move(close)] {
    // An empty callback is allowed and makes the button do nothing, where calling it would throw.
    if (close) close();
  });
  layout->addWidget(button, 0, Qt::AlignLeft);
  // The stretch takes the spare height and keeps the content at the top.
  layout->addStretch(1);
}

void UnavailablePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(path, Palette::canvas().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(path);
}
