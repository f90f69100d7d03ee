#pragma once

#include <QObject>

#include <utility>

// Base of every observable store: published fields are private, and every setter goes
// through assign(), which emits changed() only when the value really differs, so views
// that redraw on changed() never redraw for nothing.
class Store : public QObject {
  Q_OBJECT
 public:
  explicit Store(QObject* parent = nullptr) : QObject(parent) {}

 signals:
  void changed();

 protected:
  // Assigns and announces; returns whether the field changed (cascades run only then).
  template <typename T, typename U>
  bool assign(T& field, U&& value) {
    if (field == value) return false;
    field = std::forward<U>(value);
    emit changed();
    return true;
  }
};
