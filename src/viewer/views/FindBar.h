#pragma once

#include "viewer/views/FindFieldLink.h"

#include <QWidget>

class DocumentStore;
class QLabel;
class QLineEdit;
class TarnwickPlainButton;

// The expanded find bar at the top of the sidebar's search tab: a wide field and, while the query
// is not empty (spaces count), a row with the number of result pages, the match position and the
// buttons for the previous and next match and for collapsing to the floating bar. At most 520 wide.
class FindBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maximumBarWidth = 520;
  // After focusing at once and on the next turn, once more this much later.
  static constexpr std::chrono::milliseconds lateFocusDelay{50};

  FindBar(FindBarEnvironment environment, const DocumentStore& documents, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QWidget* resultRow() const { return resultRow_; }
  QLabel* countLabel() const { return count_; }
  QLabel* resultLabel() const { return result_; }
  TarnwickPlainButton* previousButton() const { return previous_; }
  TarnwickPlainButton* nextButton() const { return next_; }
  TarnwickPlainButton* collapseButton() const { return collapse_; }

 private:
  void sync();

  FindBarEnvironment environment_;
  QPointer<const DocumentStore> documents_;
  QLineEdit* field_ = nullptr;
  QWidget* resultRow_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* result_ = nullptr;
  TarnwickPlainButton* previous_ = nullptr;
  TarnwickPlainButton* next_ = nullptr;
  TarnwickPlainButton* collapse_ = nullptr;
};

// The compact find bar floating over the document's top-trailing corner: a short field, the match
// position and the buttons for the previous and next match, moving find into the sidebar and
// closing find. It lays out its own 12-point margin from the corner and room for its shadow, and
// takes its band of the document area (ReservedRoom).
class FindOverlayBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 46;
  // Between the bar and the document it gives up room for.
  static constexpr int documentGap = 6;

  explicit FindOverlayBar(FindBarEnvironment environment, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QLabel* resultLabel() const { return result_; }
  TarnwickPlainButton* previousButton() const { return previous_; }
  TarnwickPlainButton* nextButton() const { return next_; }
  TarnwickPlainButton* openInPanelButton() const { return openInPanel_; }
  TarnwickPlainButton* closeButton() const { return close_; }
  // The bar itself, without the margin and the shadow's room.
  QRect barRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();

  FindBarEnvironment environment_;
  QLineEdit* field_ = nullptr;
  QLabel* result_ = nullptr;
  TarnwickPlainButton* previous_ = nullptr;
  TarnwickPlainButton* next_ = nullptr;
  TarnwickPlainButton* openInPanel_ = nullptr;
  TarnwickPlainButton* close_ = nullptr;
};
