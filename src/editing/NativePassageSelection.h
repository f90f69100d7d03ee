#pragma once

#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// The one process-wide place where views without a PDF or web selection of their own (the code
// editor, the CSV grid, the web document view) publish the passage the user selected, and
// through which an editor answers where a quoted passage lies on screen. It stores, notifies
// and hands out; it never looks at a view itself. Main thread only.
class NativePassageSelection : public QObject {
  Q_OBJECT
 public:
  enum class Kind { code, csv, markdown };

  struct Value {
    Kind kind = Kind::markdown;
    QString text;        // the passage as consumers should quote it
    int pageIndex = 0;   // zero-based logical page of the document reader
    QRectF screenRect;   // the passage's bounds in global screen coordinates

    bool operator==(const Value&) const = default;
  };

  // Where a quote shown at a page index lies, in the coordinates of the view's window; none
  // when it is not shown (or the view has gone away).
  using Resolver = std::function<std::optional<QRectF>(const QString& quote, int pageIndex)>;

  static NativePassageSelection& shared();

  const std::optional<Value>& value() const { return value_; }
  // Every assignment, unchanged or none included, announces itself: selectionChanged() and
  // then viewportGeometryChanged().
  void setValue(std::optional<Value> value);

  std::optional<Kind> resolverKind() const { return resolverKind_; }
  const Resolver& resolver() const { return resolver_; }
  // The last registration wins, whatever its kind; announces only a geometry change.
  void setResolver(Kind kind, Resolver resolver);
  // Assigns none, but only over a value of that kind: a view never clears another's.
  void clearValue(Kind kind);
  // clearValue(kind), then drops the resolver when it is of that kind (silently).
  void unregister(Kind kind);

 signals:
  void selectionChanged();
  // The document's geometry may have moved; margin marks and overlays lay out again.
  void viewportGeometryChanged();

 private:
  NativePassageSelection() = default;

  std::optional<Value> value_;
  std::optional<Kind> resolverKind_;
  Resolver resolver_;
};
