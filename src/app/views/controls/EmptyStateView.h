#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// What a view shows when there is nothing for it to show: a large muted symbol, a title and a
// line of explanation, centred in the space it is given. Named "emptyState" for tests.
class EmptyStateView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int symbolSize = 40;

  EmptyStateView(const QString& title, const QString& symbol, const QString& description, QWidget* parent = nullptr);

  QString title() const;
  QString description() const;

 private:
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
};
