/*
 * Builds the titled cards that settings tabs are made of. The literal title goes through
 * sectionIcon and sectionTitleText to give the header its symbol and its text, and the card stacks
 * that header, a divider and an empty column. Callers add their controls to the column through
 * content(), or pass a first one to settingsSection. The card paints its ground and border itself,
 * beneath those children.
 */
#include "settings_ui/views/SettingsSection.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ToneLabel.h"
#include "settings_ui/views/SettingsPaint.h"
#include "settings_ui/views/SettingsSymbolTile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <array>
#include <utility>

QString sectionIcon(const QString& title) {
  // Order decides when a title holds several words: "Kokoro narration" gets the waveform because
  // "narration" is tested before "kokoro", and "Reading model" gets the cpu because "model" comes
  // before "reading".
  static const std::array<std::pair<const char*, const char*>, 14> rules = {{
      {"folder", "folder"},
      {"provider", "arrow.triangle.branch"},
      {"audio", "waveform"},
      {"narration", "waveform"},
      {"kokoro", "cpu"},
      {"supertonic", "cpu"},
      {"eleven", "cloud"},
      {"model", "cpu"},
      {"question", "questionmark.bubble"},
      {"x-ray", "viewfinder"},
      {"reading", "book"},
      {"source", "doc.text.magnifyingglass"},
      {"shortcut", "keyboard"},
      {"hotkey", "keyboard"},
  }};
  const QString lowered = title.toLower();
  for (const auto& [word, symbol] : rules) {
    if (lowered.contains(QLatin1String(word))) return QLatin1String(symbol);
  }
  return QStringLiteral("slider.horizontal.3");
}

QString sectionTitleText(const QString& title) {
  // Words as the text's word breaks give them: "X-RAY" is two words, "don't" one.
  QString text = title.toLower();
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  // In "x-ray" the stops are 1, 2 and 5. The first ends a word and is skipped, 2 starts "ray", and
  // 5 is the text's length, which is no valid index and ends the loop.
  for (qsizetype at = words.toNextBoundary(); at >= 0 && at < text.size(); at = words.toNextBoundary()) {
    if (!words.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) continue;
    // One character replaces one character, so the positions still to come stay right.
    if (text[at].isLetter()) text[at] = text[at].toTitleCase();
  }
  // The finder starts at 0 and moves on from there, so the loop does not visit the first word.
  if (!text.isEmpty() && text[0].isLetter()) text[0] = text[0].toTitleCase();
  return text;
}

void cardBorder(QPainter& painter, const QRectF& rect, double cornerRadius) {
  SettingsPaint::roundedTile(painter, rect, cornerRadius, Qt::transparent,
                             SettingsPaint::tone(Palette::hairline(), 0.72));
}

QWidget* sectionHeader(const QString& title, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("sectionHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(15, 12, 15, 12);
  row->setSpacing(9);
  auto* icon = new SettingsSymbolTile(sectionIcon(title), 20, 5, 0.1, FontToken::ui13Semibold(), header);
  icon->setObjectName(QStringLiteral("sectionIcon"));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  ToneLabel* text =
      makeToneLabel(sectionTitleText(title), FontToken::ui12Semibold(), Palette::ink(), "sectionTitle", header);
  // An empty title keeps the row as tall as a titled one.
  text->setMinimumHeight(text->fontMetrics().height());
  row->addWidget(text, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return header;
}

SettingsSectionCard::SettingsSectionCard(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
  setObjectName(QStringLiteral("settingsSection"));
  // Assistive tools get the title as shown, while title() keeps the literal one.
  setAccessibleName(sectionTitleText(title));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = sectionHeader(title, this);
  column->addWidget(header_);
  auto* divider = new QHBoxLayout();
  // The inset of 44 is the header's left margin of 15, its tile of 20 and its gap of 9. Changing
  // one of them moves the title's first letter, so dividerInset must follow.
  divider->setContentsMargins(dividerInset, 0, 0, 0);
  divider->addWidget(new DividerLine(Qt::Horizontal, 0.7, this));
  column->addLayout(divider);
  content_ = new QVBoxLayout();
  content_->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
  content_->setSpacing(contentSpacing);
  // In a card taller than its controls the column stays at the top instead of spreading out.
  content_->setAlignment(Qt::AlignTop);
  column->addLayout(content_);
}

void SettingsSectionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SettingsPaint::roundedTile(painter, QRectF(rect()), cornerRadius, SettingsPaint::tone(Palette::surface(), 0.42),
                             Qt::transparent);
  // The border goes on after the ground, which would otherwise tint the hairline.
  cardBorder(painter, QRectF(rect()), cornerRadius);
}

SettingsSectionCard* settingsSection(const QString& title, QWidget* content, QWidget* parent) {
  auto* card = new SettingsSectionCard(title, parent);
  // Adding the widget to the layout makes it a child of the card, which then owns it.
  if (content) card->content()->addWidget(content);
  return card;
}
