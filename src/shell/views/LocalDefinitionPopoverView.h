#pragma once

#include "shell/LocalDefinitionLookup.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QLabel;
class QTextBrowser;
class TarnwickPlainButton;

// The definition of a selected term, or word that none was found, with a button that hands the
// term to the assistant and one that closes the popover.
class LocalDefinitionPopoverView : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize panelSize{340, 220};

  LocalDefinitionPopoverView(QString selectedTerm, std::optional<LocalDefinitionLookup::Result> result,
                             std::function<void()> onAskAgent, std::function<void()> onClose,
                             QWidget* parent = nullptr);

  const QString& selectedTerm() const { return selectedTerm_; }
  const std::optional<LocalDefinitionLookup::Result>& result() const { return result_; }

  ElidedLabel* titleLabel() const { return title_; }
  QLabel* sourceLabel() const { return source_; }
  QTextBrowser* definitionText() const { return definition_; }
  TarnwickPlainButton* askAgentButton() const { return askAgent_; }
  TarnwickPlainButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString selectedTerm_;
  std::optional<LocalDefinitionLookup::Result> result_;
  std::function<void()> onAskAgent_;
  std::function<void()> onClose_;
  ElidedLabel* title_ = nullptr;
  QLabel* source_ = nullptr;
  QTextBrowser* definition_ = nullptr;
  TarnwickPlainButton* askAgent_ = nullptr;
  TarnwickPlainButton* close_ = nullptr;
};
