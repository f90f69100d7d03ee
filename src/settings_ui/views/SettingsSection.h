#pragma once

#include <QString>
#include <QWidget>

class QPainter;
class QRectF;
class QVBoxLayout;

// The symbol of a section's header, chosen from the words of its literal title: the first of
// fourteen substring tests on the lower-cased title that holds ("folder" before "provider" before
// "audio" and so on), "slider.horizontal.3" when none does.
QString sectionIcon(const QString& title);
// The header's text: every word's first letter upper case and its other letters lower case
// ("QUESTIONS" reads "Questions", "OpenAI" "Openai", "X-RAY" "X-Ray").
QString sectionTitleText(const QString& title);
// The border drawn over a card: a rounded rectangle of `cornerRadius` stroked one pixel wide in
// the border colour at 72 %. Section cards use 12, the Hotkeys tab's shortcut cards 9.
void cardBorder(QPainter& painter, const QRectF& rect, double cornerRadius);

// The header row of a section: the accent icon tile, the title, and room after them.
QWidget* sectionHeader(const QString& title, QWidget* parent = nullptr);

// One card of a settings tab: the header row, a divider that starts under the title's first
// letter, and the section's controls in a column below (spacing 10, 15 from every edge), on the
// well colour inside a 12-point rounded border. It spans the width it is given; content narrower
// than the card stays at the leading edge.
class SettingsSectionCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double cornerRadius = 12;
  static constexpr int dividerInset = 44;
  static constexpr int contentPadding = 15;
  static constexpr int contentSpacing = 10;

  explicit SettingsSectionCard(const QString& title, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  QWidget* header() const { return header_; }
  // Where the section's controls go, top to bottom.
  QVBoxLayout* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QWidget* header_ = nullptr;
  QVBoxLayout* content_ = nullptr;
};

// The card titled `title`, with `content` (if any) as its first control.
SettingsSectionCard* settingsSection(const QString& title, QWidget* content = nullptr, QWidget* parent = nullptr);
