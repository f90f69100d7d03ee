/*
 * Lays out a Close button above a flashcard panel that takes the remaining height, and paints the
 * rounded surface behind both. Close only clears the active modal in the UI store; the widget
 * neither hides nor deletes itself here.
 */
#include "flashcards/views/FlashcardQuizModal.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "flashcards/FlashcardStore.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "flashcards/views/FlashcardStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

FlashcardQuizModal::FlashcardQuizModal(AppState& state, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("flashcardQuizModal"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(0);
  auto* top = new QHBoxLayout();
  top->setContentsMargins(4, 0, 4, 0);
  top->addStretch(1);
  auto* close = new TarnwickPlainButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setFont(FlashcardStyle::standard(11, QFont::DemiBold));
  close->setForeground(Palette::mutedInk());
  close->setPadding(QMargins(6, 3, 6, 3));
  // The click handler holds a guarded pointer, so a click that arrives after the store has been
  // destroyed does nothing.
  QPointer<UIStore> ui(state.ui.get());
  connect(close, &QAbstractButton::clicked, this, [ui] {
    if (ui) ui->setActiveModal(std::nullopt);
  });
  top->addWidget(close);
  column->addLayout(top);
  panel_ = new FlashcardPanelView(state, *state.flashcardStore, *state.ui, this);
  column->addWidget(panel_, 1);
}

void FlashcardQuizModal::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 100 the path
  // runs from 0.5 to 99.5 and its stroke covers 0 to 100.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(shape, Palette::canvas().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
