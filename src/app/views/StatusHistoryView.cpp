#include "app/views/StatusHistoryView.h"
#include "app/views/controls/PlainLabel.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "platform/DateFormatting.h"
#include "platform/desktop/FileManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr double cornerRadius = 10;

// The level dot of a row: a 7 by 7 disc, 4 below the row's top.
class LevelDot : public QWidget {
 public:
  LevelDot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setObjectName(QStringLiteral("levelDot"));
    setFixedSize(7, 11);
    setProperty("color", color);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(0, 4, 7, 7));
  }

 private:
  QColor color_;
};

TarnwickPlainButton* makeButton(const QString& text, const QFont& font, const char* name, QWidget* parent) {
  auto* button = new TarnwickPlainButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(font);
  return button;
}
}  // namespace

StatusHistoryView::StatusHistoryView(UIStore& ui, StatusStore& status, QWidget* parent)
    : QWidget(parent), ui_(ui), status_(status) {
  setObjectName(QStringLiteral("statusHistory"));
  setFixedSize(panelWidth, panelHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->addWidget(makePlainLabel(QStringLiteral("Status history"), FontToken::ui14Semibold(),
                                   DynamicColor{Palette::accent(), Palette::accent()}, "title", this));
  header->addStretch(1);
  TarnwickPlainButton* close = makeButton(QStringLiteral("Close"), FontToken::ui11Semibold(), "closeButton", this);
  close->setForeground(Palette::mutedInk());
  connect(close, &QAbstractButton::clicked, this, [this] { ui_.setActiveModal(std::nullopt); });
  header->addWidget(close);
  layout->addLayout(header);

  body_ = new QVBoxLayout();
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  layout->addLayout(body_, 1);

  connect(&status_, &StatusStore::changed, this, &StatusHistoryView::refresh);
  refresh();
}

QColor StatusHistoryView::levelColor(StatusLevel level) {
  switch (level) {
    case StatusLevel::info: return Palette::accent();
    case StatusLevel::warning: return Palette::systemYellow().current();
    case StatusLevel::error: return Palette::systemRed().current();
  }
  return Palette::accent();
}

QString StatusHistoryView::timestampText(const QDateTime& instant) {
  const QLocale locale;
  return DateFormatting::abbreviatedDate(instant, locale) + QStringLiteral(", ") +
         locale.toString(instant.toLocalTime().time(), QLocale::ShortFormat);
}

void StatusHistoryView::refresh() {
  QList<std::pair<QUuid, std::optional<QString>>> events;
  events.reserve(status_.events().size());
  for (const StatusEvent& event : status_.events()) events.append({event.id, event.detail});
  if (built_ && events == shown_) return;
  built_ = true;
  shown_ = std::move(events);

  delete content_;
  if (status_.events().isEmpty()) {
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makePlainLabel(QStringLiteral("No status messages yet."), FontToken::ui12(), Palette::mutedInk(),
                                     "emptyText", content_));
    column->addStretch(1);
    body_->addWidget(content_);
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("eventList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* rows = new QWidget(scroll);
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  for (const StatusEvent& event : status_.events()) list->addWidget(makeRow(event));
  list->addStretch(1);
  scroll->setWidget(rows);
  rows->setAutoFillBackground(false);  // setWidget turns it on; the panel's canvas shows through
  content_ = scroll;
  body_->addWidget(content_);
}

QWidget* StatusHistoryView::makeRow(const StatusEvent& event) {
  auto* row = new QWidget();
  row->setObjectName(QStringLiteral("statusRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(8);
  layout->addWidget(new LevelDot(levelColor(event.level), row), 0, Qt::AlignTop);

  auto* column = new QVBoxLayout();
  column->setSpacing(3);
  auto* line = new QHBoxLayout();
  line->setSpacing(8);
  line->addWidget(makePlainLabel(statusLevelText(event.level).toUpper(), FontToken::mono10Semibold(),
                                 Palette::mutedInk(), "level", row));
  line->addWidget(
      makePlainLabel(timestampText(event.createdAt), FontToken::mono10(), Palette::mutedInk(), "time", row));
  line->addStretch(1);
  column->addLayout(line);

  QLabel* message = makePlainLabel(event.message, FontToken::ui12(), Palette::ink(), "message", row);
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  message->setCursor(Qt::IBeamCursor);
  column->addWidget(message);

  if (event.detail && !event.detail->trimmed().isEmpty()) {
    const QString detail = *event.detail;  // as stored: the reveal and the tooltip keep its spaces
    TarnwickPlainButton* reveal =
        makeButton(QStringLiteral("Reveal in File Manager"), FontToken::ui11Semibold(), "revealButton", row);
    reveal->setForeground(DynamicColor{Palette::accent(), Palette::accent()});
    reveal->setToolTip(detail);
    connect(reveal, &QAbstractButton::clicked, reveal, [detail] { FileManager::reveal(detail); });
    column->addWidget(reveal, 0, Qt::AlignLeft);
  }
  layout->addLayout(column, 1);
  return row;
}

void StatusHistoryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.fillPath(shape, Palette::canvas().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
