#include "flashcards/views/FlashcardStyle.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ToneLabel.h"
#include "platform/Symbols.h"

#include <QFontInfo>
#include <QPainter>

#include <cmath>

namespace {
// A symbol as a font would draw it, a little taller than the letters of its size.
class FlashcardSymbolGlyph : public QWidget {
 public:
  FlashcardSymbolGlyph(const QString& name, const QFont& font, const DynamicColor& color, QWidget* parent)
      : QWidget(parent), name_(name), color_(color) {
    setObjectName(QStringLiteral("symbol"));
    setProperty("symbolName", name);
    const int side = int(std::lround(QFontInfo(font).pixelSize() * 1.2));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void setSymbol(const QString& name) {
    if (name == name_) return;
    name_ = name;
    setProperty("symbolName", name);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap glyph = Symbols::glyph(name_, width(), color_.current(), devicePixelRatioF());
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), glyph);
  }

 private:
  QString name_;
  DynamicColor color_;
};

class FlashcardDividerLine : public QWidget {
 public:
  FlashcardDividerLine(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), withOpacity(Palette::hairline().current(), opacity_));
  }

 private:
  double opacity_;
};
}  // namespace

namespace FlashcardStyle {
QFont mono(double size, QFont::Weight weight) { return FontToken::make(size, weight, FontToken::Design::monospaced); }

QFont standard(double size, QFont::Weight weight) { return FontToken::make(size, weight); }

DynamicColor accent() { return DynamicColor{Palette::accent(), Palette::accent()}; }

DynamicColor faded(const DynamicColor& color, double opacity) {
  return DynamicColor{withOpacity(color.light, opacity), withOpacity(color.dark, opacity)};
}

QLabel* text(const QString& text, const QFont& font, const DynamicColor& color, const char* name, QWidget* parent,
             bool wraps) {
  auto* label = new ToneLabel(color, 1, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setText(text);
  label->setWordWrap(wraps);
  if (wraps) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

QWidget* symbol(const QString& name, const QFont& font, const DynamicColor& color, QWidget* parent) {
  return new FlashcardSymbolGlyph(name, font, color, parent);
}

void setSymbolName(QWidget* symbol, const QString& name) {
  if (auto* glyph = dynamic_cast<FlashcardSymbolGlyph*>(symbol)) glyph->setSymbol(name);
}

QWidget* divider(QWidget* parent, double opacity) { return new FlashcardDividerLine(opacity, parent); }
}  // namespace FlashcardStyle
