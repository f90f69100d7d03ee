#pragma once

#include "base/Store.h"

#include <QPointer>

#include <functional>

// A setting that a control of the settings window shows and edits: how to read it, how to write
// it, and the store whose changed() says it may have moved. The controls keep no copy of it; they
// read it again whenever the store changes, so a reload shows at once.
template <typename T>
struct SettingsBinding {
  std::function<T()> read;
  std::function<void(const T&)> write;
  QPointer<Store> store;
};

// A binding to one field of a store through its getter and setter, held weakly: once the store is
// gone it reads the type's default and writes nothing.
template <typename T, typename StoreType, typename Getter, typename Setter>
SettingsBinding<T> bindSetting(StoreType& store, Getter get, Setter set) {
  const QPointer<StoreType> weak(&store);
  return {[weak, get]() -> T { return weak ? T((weak.data()->*get)()) : T{}; },
          [weak, set](const T& value) {
            if (weak) (weak.data()->*set)(value);
          },
          &store};
}
