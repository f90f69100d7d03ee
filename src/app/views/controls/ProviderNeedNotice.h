#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class SettingsStore;
class SymbolGlyph;
class TarnwickPlainButton;
class ToneLabel;

// A line that says, where a feature starts, which provider it needs and cannot reach yet ("Flashcards
// need a Gemini API key"), with "Open Settings", which opens Settings at that provider's card. It
// asks `need` whenever it is shown or told to look again, and hides itself while the need is met.
class ProviderNeedNotice : public QWidget {
  Q_OBJECT
 public:
  // `sentence` gives the text while the need is unmet and an empty text once it is met; the
  // button hands `target()` to `openSettingsAt`. A change of `settings` makes it look again.
  ProviderNeedNotice(std::function<QString()> sentence, std::function<QString()> target,
                     std::function<void(const QString&)> openSettingsAt, SettingsStore* settings,
                     QWidget* parent = nullptr);

  QString text() const;
  TarnwickPlainButton* settingsButton() const { return button_; }
  // Reads the need again: shown with its sentence, or hidden.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<QString()> sentence_;
  std::function<QString()> target_;
  std::function<void(const QString&)> openSettingsAt_;
  SymbolGlyph* symbol_ = nullptr;
  ToneLabel* label_ = nullptr;
  TarnwickPlainButton* button_ = nullptr;
};
