#pragma once

#include "commands/KeymapRegistry.h"
#include "omnibar/OmnibarModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QListView;
class QVariantAnimation;
class UIStore;

// The omnibar's rows as the list view reads them.
class OmnibarRowsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit OmnibarRowsModel(const OmnibarModel& model, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The list replaced as a whole.
  void reload();
  const OmnibarResult* row(int index) const;

 private:
  const OmnibarModel& model_;
  int rows_ = 0;
};

// The floating palette over the window: a scrim over the whole area (a click on it dismisses), the
// panel at the top with the mode's symbol, the field bound to the command text and the ESC key
// cap, the rows or the empty state, and the footer with the mode's word and the keys. While shown
// it owns the "omnibar" key scope (Escape, Up, Down, Tab, taken before the field and Qt's focus
// chain). The root window creates it when the omnibar becomes visible and removes it after.
class OmnibarView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maxPanelWidth = 700;
  static constexpr int topInset = 18;
  static constexpr int sideInset = 24;
  static constexpr int headerHeight = 52;
  static constexpr int footerHeight = 28;
  static constexpr int rowHeight = 48;
  static constexpr int rowSpacing = 2;
  static constexpr int maxListHeight = 350;
  static constexpr const char* footerHint =
      "↑↓ Select  ·  ⇥ Complete  ·  ↵ Run  ·  Ctrl+P Tarnwick  ·  Ctrl+Shift+P Open";

  OmnibarView(AppState& state, OmnibarRuntime runtime, QWidget* parent = nullptr);
  ~OmnibarView() override;

  OmnibarModel& model() { return *model_; }
  QLineEdit* field() const { return field_; }
  QListView* list() const { return list_; }
  QWidget* panel() const { return panel_; }
  // The empty-state sentence shown now, or nothing.
  std::optional<QString> emptyMessage() const;
  QString footerTitle() const;
  // The selected row's highlight, 0 to 1 while it eases in.
  double highlightProgress() const { return highlight_; }
  // The earlier text the field offers as drawn after its own text, or nothing.
  std::optional<QString> shownSuggestion() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeFooter();
  void followCommandText();
  void followUI();
  void sync();
  void placePanel();
  void placeSuggestion();
  void focusField();
  void disappear();
  void scrollToSelection();
  void requestMoreRecentsIfShown();
  QColor tint() const;

  QPointer<AppState> state_;
  QPointer<UIStore> ui_;
  OmnibarModel* model_ = nullptr;
  OmnibarRowsModel* rows_ = nullptr;
  std::optional<KeymapRegistry::ScopeToken> keymapToken_;
  bool disappeared_ = false;
  int lastFocusRequest_ = 0;
  int lastSelection_ = -1;
  std::optional<quint64> shownVersion_;
  double highlight_ = 1;

  QWidget* panel_ = nullptr;
  QLabel* modeSymbol_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* suggestion_ = nullptr;
  QWidget* listDivider_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* emptyState_ = nullptr;
  QLabel* emptySymbol_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QLabel* footerTitle_ = nullptr;
  QVariantAnimation* highlightAnimation_ = nullptr;
  QVariantAnimation* scrollAnimation_ = nullptr;
};
