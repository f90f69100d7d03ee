/*
 * Builds a row of symbol, sentence and button, and lets the sentence callback decide whether it
 * shows. refresh() runs at construction, on a settings change and when a show event finds a
 * different text. The target is asked for at the click, so it is the one that applies at that
 * moment.
 */
#include "app/views/controls/ProviderNeedNotice.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"

#include <QHBoxLayout>

ProviderNeedNotice::ProviderNeedNotice(std::function<QString()> sentence, std::function<QString()> target,
                                       std::function<void(const QString&)> openSettingsAt, SettingsStore* settings,
                                       QWidget* parent)
    : QWidget(parent),
      sentence_(std::move(sentence)),
      target_(std::move(target)),
      openSettingsAt_(std::move(openSettingsAt)) {
  setObjectName(QStringLiteral("providerNeedNotice"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  symbol_ = new SymbolGlyph(QStringLiteral("exclamationmark.circle.fill"), FontToken::ui11Semibold(),
                            DynamicColor{Palette::accent(), Palette::accent()}, this);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  // The sentence wraps and takes the spare width; the symbol and the button are aligned to the
  // top, so they stay beside its first line.
  label_ = makeToneLabel(QString(), FontToken::ui11(), Palette::ink(), "providerNeedText", this, true);
  row->addWidget(label_, 1);
  button_ = new TarnwickPlainButton(QStringLiteral("Open Settings"), this);
  button_->setObjectName(QStringLiteral("openSettingsButton"));
  button_->setFont(FontToken::ui11Semibold());
  button_->setForeground(Palette::accent());
  row->addWidget(button_, 0, Qt::AlignTop);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // Either callback may be empty, and then a click does nothing.
    if (openSettingsAt_ && target_) openSettingsAt_(target_());
  });
  // A key typed in Settings takes the notice away.
  if (settings) connect(settings, &SettingsStore::changed, this, &ProviderNeedNotice::refresh);
  refresh();
}

QString ProviderNeedNotice::text() const { return label_->text(); }

void ProviderNeedNotice::refresh() {
  const QString sentence = sentence_ ? sentence_() : QString();
  label_->setText(sentence);
  // A widget hidden here does not come back when its parent is shown; a later refresh() that finds
  // a sentence shows it again.
  setVisible(!sentence.isEmpty());
}

void ProviderNeedNotice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The configuration may have changed out of sight (the settings file, the environment).
  const QString sentence = sentence_ ? sentence_() : QString();
  // refresh() changes the visibility from inside this show event, so it runs only for a different
  // text. If the sentence has become empty, the notice hides again at once.
  if (sentence != label_->text()) refresh();
}
