#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>

// A non-owning pointer to an object that is not a QObject, watched through a QObject that is
// destroyed no later than it (its anchor, kept by the object's owner): once the anchor is gone
// it reads as null, as a QPointer does for a QObject. There is deliberately no way to make one
// without an anchor. Main thread only.
template <typename T>
class AnchoredPointer {
 public:
  AnchoredPointer() = default;
  AnchoredPointer(std::nullptr_t) {}
  AnchoredPointer(T* object, const QObject* anchor) : object_(object), anchor_(anchor) {}

  T* data() const { return anchor_ ? object_ : nullptr; }
  operator T*() const { return data(); }
  T* operator->() const { return data(); }
  T& operator*() const { return *data(); }

 private:
  T* object_ = nullptr;
  QPointer<const QObject> anchor_;
};
