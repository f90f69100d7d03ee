#include "commands/views/HotkeysView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/HotkeyItems.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// One row of the sheet: the keys in the accent in their column, then what they do, on the well.
class HotkeyRow : public QWidget {
 public:
  HotkeyRow(const HotkeyItem& item, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hotkeyRow"));
    setProperty("hotkeyId", item.id);
    setAccessibleName(item.description + QStringLiteral(": ") + item.key);
    setFixedHeight(HotkeysView::rowHeight);
    setMinimumWidth(260);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* key = new ElidedLabel(item.key, Qt::ElideRight, this);
    key->setObjectName(QStringLiteral("hotkeyKey"));
    key->setFont(FontToken::mono11Semibold());
    key->setColor(DynamicColor{Palette::accent(), Palette::accent()});
    key->setFixedWidth(HotkeysView::keyColumnWidth);
    row->addWidget(key);
    auto* description = new ElidedLabel(item.description, Qt::ElideRight, this);
    description->setObjectName(QStringLiteral("hotkeyDescription"));
    description->setFont(FontToken::mono11());
    description->setColor(Palette::mutedInk());
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(description, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, withOpacity(Palette::surface().current(), 0.65));
  }
};
}  // namespace

HotkeysView::HotkeysView(UIStore& ui, QWidget* parent) : QWidget(parent), ui_(ui) {
  setObjectName(QStringLiteral("hotkeysView"));
  setFixedSize(sheetWidth, sheetHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(14, 10, 14, 10);
  header->addWidget(makeToneLabel(QStringLiteral("Keyboard Shortcuts"),
                                  FontToken::make(13, QFont::DemiBold, FontToken::Design::monospaced), Palette::ink(),
                                  "title", this));
  header->addStretch(1);
  auto* close = new TarnwickPlainButton(QString(), this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setSymbol(QStringLiteral("xmark"));
  close->setFont(FontToken::ui10Semibold());
  close->setForeground(Palette::mutedInk());
  close->setToolTip(QStringLiteral("Close"));
  close->setAccessibleName(QStringLiteral("Close"));
  connect(close, &QAbstractButton::clicked, this, [this] { ui_.setActiveModal(std::nullopt); });
  header->addWidget(close);
  column->addLayout(header);
  column->addWidget(new DividerLine(Qt::Horizontal, 1, this));

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("hotkeyList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->viewport()->setAutoFillBackground(false);
  auto* grid = new QWidget(scroll);
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(14, 14, 14, 14);
  cells->setHorizontalSpacing(12);
  cells->setVerticalSpacing(8);
  cells->setColumnStretch(0, 1);
  cells->setColumnStretch(1, 1);
  const QList<HotkeyItem>& items = hotkeyItems();
  for (qsizetype i = 0; i < items.size(); ++i) {
    auto* row = new HotkeyRow(items[i], grid);
    cells->addWidget(row, int(i / 2), int(i % 2));
    rows_.append(row);
  }
  cells->setRowStretch(int((items.size() + 1) / 2), 1);
  scroll->setWidget(grid);
  grid->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
}

void HotkeysView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(shape, withOpacity(Palette::canvas().current(), 0.98));
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
