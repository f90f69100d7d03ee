#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class StatusStore;
class UIStore;
struct StatusEvent;
enum class StatusLevel;

// The status history panel: every message of the status channel, newest first, with its level,
// time and text (selectable), and a button that shows the file in the file manager when the
// message carries a path. It only reads the history, redrawing whenever it changes; Close clears
// the window's active modal. 640 by 420.
class StatusHistoryView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int panelWidth = 640;
  static constexpr int panelHeight = 420;

  StatusHistoryView(UIStore& ui, StatusStore& status, QWidget* parent = nullptr);

  // The dot colour of a level: the accent, yellow or red.
  static QColor levelColor(StatusLevel level);
  // When an event happened, as a row shows it: the abbreviated date and the short time of the
  // user's locale.
  static QString timestampText(const QDateTime& instant);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  QWidget* makeRow(const StatusEvent& event);

  UIStore& ui_;
  StatusStore& status_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  // What the rows were built from (ids and details), so a change elsewhere in the store leaves
  // the rows, their selection and the scroll position alone.
  QList<std::pair<QUuid, std::optional<QString>>> shown_;
  bool built_ = false;
};
