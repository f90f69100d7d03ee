#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class InlineExplanationViewModel;
class QLabel;
class TarnwickPlainButton;

// The dark explanation card: a header with the state ("Thinking…" or "Done"), the explanation
// with its highlighted runs and a cursor while it streams, and, once complete, three follow-up
// chips. It redraws whenever the model changes and grows with the text.
class InlineExplanationView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int cardWidth = 420;
  static const QColor& doneColor();

  InlineExplanationView(InlineExplanationViewModel& model, std::function<void()> onDismiss,
                        std::function<void(const QString& prompt)> onFollowUp, QWidget* parent = nullptr);

  QLabel* statusLabel() const { return status_; }
  QLabel* textLabel() const { return text_; }
  TarnwickPlainButton* closeButton() const { return close_; }
  QWidget* chipRow() const { return chips_; }
  // The chip with this label, or null.
  TarnwickPlainButton* chip(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QPointer<InlineExplanationViewModel> model_;
  std::function<void()> onDismiss_;
  std::function<void(const QString&)> onFollowUp_;
  QLabel* status_ = nullptr;
  QLabel* text_ = nullptr;
  TarnwickPlainButton* close_ = nullptr;
  QWidget* chips_ = nullptr;
  QWidget* chipDivider_ = nullptr;
};

// Shows one explanation card at a time over the window's content and dismisses it.
class InlineExplanationPanelManager : public QObject {
  Q_OBJECT
 public:
  static InlineExplanationPanelManager& shared();

  InlineExplanationViewModel& viewModel() { return *viewModel_; }
  // Opens the card at `windowPoint` (its top-left corner, kept inside the window) in the window
  // holding `within`; follow-ups go to `onFollowUp`, after which the card is dismissed.
  void show(QWidget* within, QPoint windowPoint, std::function<void(const QString& prompt)> onFollowUp = {});
  void dismiss();
  InlineExplanationView* panel() const { return panel_; }

 private:
  InlineExplanationPanelManager();

  InlineExplanationViewModel* viewModel_;
  QPointer<InlineExplanationView> panel_;
};
