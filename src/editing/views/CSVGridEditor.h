#pragma once

#include "editing/CSVCellRange.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class DocumentEditingSession;
class NativeCSVGridCanvas;
class QLabel;
class QLineEdit;

// The editor of a CSV session: a value bar over the grid. The bar shows the selection's
// address, shows and edits the active cell's text in one line (live while typing, one undo step
// when the field is left, nothing at all after Escape) and sums up the selected rectangle.
class CSVGridEditor : public QWidget {
  Q_OBJECT
 public:
  static constexpr int valueBarHeight = 34;

  explicit CSVGridEditor(std::shared_ptr<DocumentEditingSession> session, QWidget* parent = nullptr);
  ~CSVGridEditor() override;

  NativeCSVGridCanvas* grid() const { return grid_; }
  QLabel* addressLabel() const { return address_; }
  QLineEdit* valueField() const { return value_; }
  QLabel* summaryLabel() const { return summary_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The active cell's text; none without a selection or for a cell past the table or its row.
  std::optional<QString> activeCellText() const;
  void refresh();
  void valueEdited(const QString& text);
  void valueFocusGained();
  void valueFocusLost();
  void valueEscape();
  void forgetOriginal();

  std::shared_ptr<DocumentEditingSession> session_;
  QWidget* valueBar_ = nullptr;
  QLabel* address_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* summary_ = nullptr;
  NativeCSVGridCanvas* grid_ = nullptr;
  // What the cell and its row held when the value field took the focus: typing into a missing
  // cell pads the row, which giving the edit up must undo as well.
  std::optional<CSVCellCoordinate> originalCell_;
  std::optional<QString> originalValue_;
  std::optional<QStringList> originalRow_;
};
