#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// A square accent tile with a symbol centred on it, as the settings window's headers show them:
// `side` across, rounded by `cornerRadius`, filled with the accent at `fillOpacity`, the symbol in
// the accent at the size of `font`. Named "symbolTile" with the symbol in "symbolName", for tests.
class SettingsSymbolTile : public QWidget {
  Q_OBJECT
 public:
  SettingsSymbolTile(const QString& symbol, int side, double cornerRadius, double fillOpacity, const QFont& font,
                     QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  double cornerRadius_;
  double fillOpacity_;
};
