/*
 * Builds two settings tabs, one for automatic questions and X-Ray loading, the other for quiz
 * sources and question type. The switches and the type picker are bound straight to a getter and
 * setter of the settings store, so the tabs keep no copy of any value. What the tabs update
 * themselves are the notes that depend on a setting: each tab listens to the store's changed
 * signal, recomputes its notes from the store, and does so once at the end of its constructor to
 * set the first state. The store is held by reference and must outlive both tabs.
 */
#include "settings_ui/views/SettingsIntelligenceTab.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsRows.h"
#include "settings_ui/views/SettingsSection.h"

#include <QVBoxLayout>

namespace {
// Gives a tab its object name and its outer column. The layout is installed on the tab itself, and
// a widget takes only one, so this is called once per tab, before anything is added.
QVBoxLayout* settingsTabColumn(QWidget* tab) {
  tab->setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  return column;
}

// One quiz source as data: the icon's name, two texts, and the store's getter and setter as member
// pointers. The pointers fix the signatures, so a new source needs a getter returning const bool&
// and a setter taking const bool&.
struct QuizSourceRow {
  const char* symbol;
  const char* title;
  const char* detail;
  const bool& (SettingsStore::*get)() const;
  void (SettingsStore::*set)(const bool&);
};

// A question type: the id is the value kept in the settings, the title is what the picker shows,
// and the sentence appears below the picker while the type is in effect.
struct QuestionType {
  const char* id;
  const char* title;
  const char* sentence;
};

// The order matters twice: the picker receives the types in this order, and the first entry
// supplies the sentence for an id that is not found here. A new type placed before "mixed" would
// change that fallback.
const QuestionType questionTypes[] = {
    {"mixed", "Mixed", "Balance supported statements, cloze prompts, definitions, and factual recall."},
    {"supported", "Supported", "Choose which statement is directly supported by the selected source."},
    {"cloze", "Cloze", "Complete a missing term or phrase from the source."},
    {"definition", "Definitions", "Match important concepts with their meanings."},
    {"fact", "Facts", "Practice concrete roles, relationships, locations, and details."},
};
}  // namespace

SettingsIntelligenceTab::SettingsIntelligenceTab(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  QVBoxLayout* column = settingsTabColumn(this);

  SettingsSectionCard* questions = settingsSection(QStringLiteral("QUESTIONS"));
  questions->content()->addWidget(
      iconToggleRow(QStringLiteral("questionmark.bubble"), QStringLiteral("Keep generating new questions"),
                    QStringLiteral("Create fresh, page-specific prompts whenever you move through the document."),
                    bindSetting<bool>(settings_, &SettingsStore::automaticQuestionsEnabled,
                                      &SettingsStore::setAutomaticQuestionsEnabled)));
  // Kept in a member because its visibility changes with the switch above it.
  leafNote_ = settingsSymbolNote(QStringLiteral("leaf"),
                                 QStringLiteral("Off by default \u2014 Tarnwick will still answer questions you ask."));
  leafNote_->setContentsMargins(0, 2, 0, 0);
  questions->content()->addWidget(leafNote_);
  column->addWidget(questions);

  SettingsSectionCard* xray = settingsSection(QStringLiteral("X-RAY"));
  xray->content()->addWidget(
      iconToggleRow(QStringLiteral("person.2.crop.square.stack"), QStringLiteral("Load entities"),
                    QStringLiteral("Index people, places, and organizations so they are ready in X-Ray and search."),
                    bindSetting<bool>(settings_, &SettingsStore::loadXRayEntitiesEnabled,
                                      &SettingsStore::setLoadXRayEntitiesEnabled)));
  xray->content()->addWidget(new DividerLine(Qt::Horizontal, 0.7));
  xray->content()->addWidget(iconToggleRow(
      QStringLiteral("square.stack.3d.up"), QStringLiteral("Load saved artifacts"),
      QStringLiteral("Show previously created flows, comparisons, and other study artifacts for each document."),
      bindSetting<bool>(settings_, &SettingsStore::loadXRayArtifactsEnabled,
                        &SettingsStore::setLoadXRayArtifactsEnabled)));
  column->addWidget(xray);

  column->addWidget(settingsNoteBox(QStringLiteral("info.circle"),
                                    QStringLiteral("X-Ray choices take effect the next time a document opens. Turning "
                                                   "off entities avoids the full-document indexing pass.")));
  // The note shows exactly while automatic questions are off. The lambda runs on any change in the
  // store, not just this setting, which is harmless because it only reads the value again.
  const auto follow = [this] { leafNote_->setVisible(!settings_.automaticQuestionsEnabled()); };
  // With the tab as context object, Qt drops the connection when the tab is destroyed, so the
  // captured this is not used after that.
  connect(&settings_, &SettingsStore::changed, this, follow);
  // No signal has arrived yet, so the first state is set by hand. It comes after the note was
  // added to its card, since Qt shows a widget without a parent as a window of its own.
  follow();
}

SettingsQuizTab::SettingsQuizTab(SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  QVBoxLayout* column = settingsTabColumn(this);
  column->addWidget(settingsTabHeading(
      QStringLiteral("Quiz preferences"),
      QStringLiteral("Choose the material and question style used when starting a quiz without command options.")));

  // The rows appear in this order. The texts are read as Latin-1 below, one byte per character, so
  // they have to stay plain ASCII; a dash or curly quote saved as UTF-8 would come out as several
  // wrong characters.
  static const QuizSourceRow sources[] = {
      {"doc.text", "Document pages", "Use text from the selected page range.", &SettingsStore::quizSourcePagesEnabled,
       &SettingsStore::setQuizSourcePagesEnabled},
      {"square.stack.3d.up", "Study artifacts", "Include saved flows and comparisons.",
       &SettingsStore::quizSourceArtifactsEnabled, &SettingsStore::setQuizSourceArtifactsEnabled},
      {"waveform", "Live transcripts", "Include the active or most recent Live session.",
       &SettingsStore::quizSourceLiveEnabled, &SettingsStore::setQuizSourceLiveEnabled},
      {"clock.arrow.circlepath", "Previous quiz sessions", "Revisit missed questions and earlier practice.",
       &SettingsStore::quizSourceSessionsEnabled, &SettingsStore::setQuizSourceSessionsEnabled},
      {"folder", "Workspace documents", "Draw supporting context from other workspace notes.",
       &SettingsStore::quizSourceWorkspaceEnabled, &SettingsStore::setQuizSourceWorkspaceEnabled},
  };
  SettingsSectionCard* sourcesCard = settingsSection(QStringLiteral("SOURCES"));
  bool first = true;
  for (const QuizSourceRow& source : sources) {
    // A divider goes before every row except the first, so five sources get four lines and none at
    // either end.
    if (!first) sourcesCard->content()->addWidget(new DividerLine(Qt::Horizontal, 0.7));
    first = false;
    sourcesCard->content()->addWidget(iconToggleRow(QLatin1String(source.symbol), QLatin1String(source.title),
                                                    QLatin1String(source.detail),
                                                    bindSetting<bool>(settings_, source.get, source.set)));
  }
  fallbackNote_ =
      settingsSymbolNote(QStringLiteral("info.circle"),
                         QStringLiteral("At least one source is required; document pages will be used as a fallback."));
  sourcesCard->content()->addWidget(fallbackNote_);
  column->addWidget(sourcesCard);

  QList<SettingsChoice> choices;
  for (const QuestionType& type : questionTypes) choices.append({type.id, type.title, std::nullopt, std::nullopt});
  SettingsSectionCard* typeCard = settingsSection(QStringLiteral("QUESTION TYPE"));
  // The picker works on the stored type, while the sentence below it follows the type in effect.
  typeCard->content()->addWidget(new TarnwickSettingsChoicePicker(
      bindSetting<QString>(settings_, &SettingsStore::quizQuestionType, &SettingsStore::setQuizQuestionType), choices,
      TarnwickSettingsChoicePicker::Presentation::compact));
  // Created empty; follow() fills in the sentence, at the end of this constructor and on every
  // later change.
  typeNote_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "questionTypeNote", typeCard, true);
  typeCard->content()->addWidget(typeNote_);
  column->addWidget(typeCard);

  connect(&settings_, &SettingsStore::changed, this, &SettingsQuizTab::follow);
  follow();
}

// Looks the id up by exact, case-sensitive comparison. "cloze" gives the Cloze sentence, while
// "Cloze", an empty string or an unknown id all fall through to the Mixed one, so the note always
// has text.
QString SettingsQuizTab::questionTypeSentence(const QString& effectiveType) {
  for (const QuestionType& type : questionTypes) {
    if (effectiveType == QLatin1String(type.id)) return QLatin1String(type.sentence);
  }
  return QLatin1String(questionTypes[0].sentence);
}

void SettingsQuizTab::follow() {
  // Every source off: the list in effect is the fallback "pages" while the pages' own switch is off.
  fallbackNote_->setVisible(settings_.enabledQuizSources() == QStringList{QStringLiteral("pages")} &&
                            !settings_.quizSourcePagesEnabled());
  // The member is declared as a plain QWidget; the cast holds because the constructor fills it
  // from makeToneLabel and nothing else assigns it.
  static_cast<ToneLabel*>(typeNote_)->setText(questionTypeSentence(settings_.effectiveQuizQuestionType()));
}
