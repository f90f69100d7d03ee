/*
 * Builds a centred column of symbol, title and description once, in the constructor. The getters
 * read the text back from the two labels, so no second copy of the strings is kept.
 */
#include "app/views/controls/EmptyStateView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"

#include <QVBoxLayout>

EmptyStateView::EmptyStateView(const QString& title, const QString& symbol, const QString& description, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("emptyState"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  // This stretch and the equal one after the description share the spare height, which keeps the
  // group in the vertical middle.
  column->addStretch(1);
  // The symbol's font size is 40 * 0.8 = 32, which leaves some room around it inside the fixed 40
  // by 40 square.
  auto* glyph = new SymbolGlyph(symbol, FontToken::make(symbolSize * 0.8, QFont::Normal), Palette::mutedInk(), this);
  glyph->setFixedSize(symbolSize, symbolSize);
  column->addWidget(glyph, 0, Qt::AlignHCenter);
  title_ = makeToneLabel(title, FontToken::make(16, QFont::Bold), Palette::ink(), "emptyStateTitle", this);
  title_->setAlignment(Qt::AlignHCenter);
  column->addWidget(title_, 0, Qt::AlignHCenter);
  description_ =
      makeToneLabel(description, FontToken::ui12(), Palette::mutedInk(), "emptyStateDescription", this, true);
  description_->setAlignment(Qt::AlignHCenter);
  column->addWidget(description_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

QString EmptyStateView::title() const { return title_->text(); }
QString EmptyStateView::description() const { return description_->text(); }
