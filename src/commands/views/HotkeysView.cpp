#include "commands/views/HotkeysView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/HotkeyItems.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// One row of the sheet: the keys in the accent in their column, then what they do, on the well.
class HotkeyRow : public QWidget {
 public:
  HotkeyRow(const HotkeyItem& item, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hotkeyRow"));
    setProperty("hotkeyId", item.id);
    setAccessibleName(item.description + QStringLiteral(": ") + item.key);
    setMinimumWidth(260);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, HotkeysView::rowPadding, 10, HotkeysView::rowPadding);
    row->setSpacing(8);
    // Both texts wrap over as many lines as they need: a row grows rather than cutting a word off.
    auto* key = makeToneLabel(item.key, FontToken::mono11Semibold(), DynamicColor{Palette::accent(), Palette::accent()},
                              "hotkeyKey", this, true);
    key->setFixedWidth(HotkeysView::keyColumnWidth);
    key->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(key);
    auto* description =
        makeToneLabel(item.description, FontToken::mono11(), Palette::mutedInk(), "hotkeyDescription", this, true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(description, 1);
    // As tall as its longer text wrapped in the room a column of the sheet gives it.
    const int textHeight =
        std::max(wrappedHeight(*key, HotkeysView::keyColumnWidth), wrappedHeight(*description, descriptionWidth()));
    setFixedHeight(std::max(HotkeysView::rowHeight, textHeight + 2 * HotkeysView::rowPadding));
  }

  // The description's room: half the sheet's list, less its margins, the gap between the columns,
  // the scroll bar, the row's padding, the key column and the gap after it.
  int descriptionWidth() const {
    const int list = HotkeysView::sheetWidth - 2 * 14 - 12 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return list / 2 - 2 * 10 - HotkeysView::keyColumnWidth - 8;
  }
  static int wrappedHeight(const QLabel& label, int width) {
    return label.fontMetrics()
        .boundingRect(QRect(0, 0, std::max(width, 1), 10000), Qt::TextWordWrap, label.text())
        .height();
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
  // The two rows of a line share the taller one's height, so the wells line up.
  for (qsizetype i = 0; i + 1 < rows_.size(); i += 2) {
    const int height = std::max(rows_[i]->height(), rows_[i + 1]->height());
    rows_[i]->setFixedHeight(height);
    rows_[i + 1]->setFixedHeight(height);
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
  // Opaque: the page's text must not show through the keys.
  painter.fillPath(shape, Palette::canvas().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
