#pragma once

#include "progress/ProactiveChips.h"
#include "progress/ProactiveTileStore.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class Clock;
class PlainContentButton;
class QHBoxLayout;
class QLabel;

// The row of question chips over the page: the page's chips (the on-device model's for it,
// else the template chips of its cues), or the provider's deeper questions once asked for,
// with "Ask Better" to ask for them, the return button while a jump can be undone, busy rows
// while the assistant or the provider works, and a delayed tooltip for the chip under the
// pointer. It only shows and routes: pressing a chip asks the assistant about its passage.
class ProactiveChipStrip : public QWidget {
  Q_OBJECT
 public:
  using ReadingQuestion = ProactiveTileStore::ReadingQuestion;
  static constexpr int capsuleHeight = 26;
  static constexpr int tooltipWidthLimit = 260;
  static constexpr int tooltipRaise = 38;

  ProactiveChipStrip(AppState& state, ProactiveTileStore& tiles, QWidget* parent = nullptr);
  ~ProactiveChipStrip() override;

  // The viewport's 1-based page, none without a view; the shared viewport unless set.
  void setViewportPage(std::function<std::optional<int>()> page);

  // The page the chips are for, within the document (1 without a page or a document).
  int currentPage() const;
  // The chips to show: the page's on-device chips (or the latest within three pages), else its
  // template chips; dismissed ones left out; three at most.
  QList<ChipItem> visibleChips() const;
  void pressChip(const ChipItem& item);
  void pressDeepQuestion(const ReadingQuestion& question);
  // Asks the provider for deeper questions about the page; nothing while anything is busy.
  void askBetter();
  void returnToSavedPosition();
  // The pointer entered or left a chip whose centre is at `anchorX` in the strip.
  void hover(const QString& id, const QString& text, bool isHovering, double anchorX = 14);
  // Shows the text 0.5 s from now, or hides the tooltip at once for none.
  void scheduleTooltip(const std::optional<QString>& text);

  // A deep question's short label: its first five words and "?" or "…?".
  static QString deepQuestionLabel(const QString& question);

  // What is shown now, for tests.
  const std::optional<QString>& tooltipText() const { return tooltipText_; }
  QWidget* tooltip() const { return tooltip_; }
  double tooltipAnchorX() const { return tooltipAnchorX_; }
  const std::optional<QString>& hoveredID() const { return hoveredID_; }
  QList<PlainContentButton*> chipButtons() const;
  PlainContentButton* askBetterButton() const { return askBetter_; }
  PlainContentButton* returnButton() const { return return_; }
  // The busy row's label, "" when none is shown.
  QString busyText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Says, with the way to Settings, that asking needs a provider key; false when asking can go on.
  bool reportUnmetAskNeed();
  enum class Group { thinking, findingQuestions, deepQuestions, pageChips };
  Group group() const;
  // Rebuilds the row when what it shows changed.
  void refresh();
  PlainContentButton* addChip(const QString& id, const QString& icon, const QString& title, const QString& tip,
                              bool deep, std::function<void()> press);
  void addBusyRow(const QString& text);
  void addAskBetter();
  void addReturnButton(int page);
  void restyle(PlainContentButton* button);
  void placeTooltip();
  void showTooltip(const QString& text);
  void hideTooltip();

  AppState& state_;
  ProactiveTileStore& tiles_;
  Clock& clock_;
  std::function<std::optional<int>()> viewportPage_;
  QHBoxLayout* row_;
  QStringList shown_;
  QList<QPointer<QWidget>> items_;
  QPointer<PlainContentButton> askBetter_;
  QPointer<PlainContentButton> return_;
  QPointer<QLabel> busyLabel_;

  std::optional<QString> hoveredID_;
  std::optional<QString> tooltipText_;
  quint64 tooltipWorkItem_ = 0;
  quint64 lastTooltipWorkItem_ = 0;
  double tooltipAnchorX_ = 14;
  QPointer<QWidget> tooltip_;
};
