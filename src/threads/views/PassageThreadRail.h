#pragma once

#include "threads/PassageThreadAnchorPosition.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class PassageThreadCardView;
class PassageThreadStore;

// The open passage threads' cards beside the page: one column just right of the rightmost page
// edge, each card level with its thread's mark and following it while the page scrolls (a card
// whose passage has left the screen is hidden until it is back), pushed down so that no two
// overlap and kept clear of the area's foot. It lies over the whole document area, like the
// marks, but takes the mouse only over its cards, and while it shows cards it asks the area for
// the column they stand in (ReservedRoom), so the document lies beside them. Pointing at a card
// emphasises its mark; its close button closes the card. Main thread.
class PassageThreadRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr double cardWidth = 288;
  static constexpr double reservedHeight = 380;
  static constexpr double topMargin = 8;
  static constexpr double bottomMargin = 76;
  static constexpr double rightMargin = 12;
  static constexpr double pageGap = 14;

  struct Placed {
    QString threadId;
    double y = 0;
    bool operator==(const Placed&) const = default;
  };
  struct Placement {
    double x = 0;
    QList<Placed> cards;
    bool operator==(const Placement&) const = default;
  };
  // Where the cards of these anchors go in an area of `width` by `height`: sorted by their y, each
  // no higher than its anchor and below the one before, none lower than the foot allows; the
  // column 14 right of the rightmost page edge, within the right margin. No cards in an empty
  // area.
  static Placement place(QList<PassageThreadAnchorPosition> anchors, double width, double height);
  // The expanded threads' positions: the mark's; none for a thread whose mark was seen (its place
  // frozen) and is off screen now; the top of the rail for one never drawn.
  static QList<PassageThreadAnchorPosition> anchors(const PassageThreadStore& store);

  explicit PassageThreadRail(AppState& state, QWidget* parent = nullptr);

  // The card of a thread, if it is shown.
  PassageThreadCardView* card(const QString& threadId) const { return cards_.value(threadId); }
  QList<PassageThreadCardView*> cards() const { return cards_.values(); }
  const Placement& placement() const { return placement_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void syncOnce();
  void closeCard(const QString& threadId);

  QPointer<AppState> state_;
  QPointer<PassageThreadStore> store_;
  QHash<QString, PassageThreadCardView*> cards_;
  Placement placement_;
  std::optional<QList<PassageThreadAnchorPosition>> lastVisible_;
  bool relayoutQueued_ = false;
  bool syncing_ = false;
  bool syncAgain_ = false;
};
