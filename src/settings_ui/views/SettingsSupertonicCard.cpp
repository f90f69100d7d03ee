/*
 * Shows and starts the preparation of two speech models: Supertonic for the narrating voice and
 * Parakeet for recognition in Live Mode. Each card builds its widgets once, connects the store's
 * changed signal to follow() and then calls follow() itself. follow() reads the current state
 * afresh and pushes it into the button, status line and labels, so the cards keep no copy of it. A
 * press on a button just asks the store to install, and what comes of it is shown at the next
 * follow().
 */
#include "settings_ui/views/SettingsSupertonicCard.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "narration/VoiceNarrator.h"
#include "narration/synthesis/SupertonicModel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsProviderControls.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Built at the first call rather than at program start, then shared by the button's outline and
// its text.
const DynamicColor& supertonicAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}
}  // namespace

// The order of the tests matters: a running install hides the rest, a missing model comes before a
// missing style, and "Ready" needs both. With the model present but not the style, a voice whose
// normalised name is X gives "Download X Voice".
QString SettingsSupertonicCard::downloadLabel(const SettingsStore& settings) {
  if (settings.supertonicInstalling()) return QStringLiteral("Preparing\u2026");
  if (!supertonicModelInstalled()) return QStringLiteral("Download Supertonic-3");
  if (supertonicVoiceStyleInstalled(settings.supertonicVoice())) return QStringLiteral("Supertonic Ready ✓");
  return QStringLiteral("Download ") + SettingsStore::normalizedSupertonicVoice(settings.supertonicVoice()) +
         QStringLiteral(" Voice");
}

// The card keeps a reference to the store, which must outlive each later call of follow().
SettingsSupertonicCard::SettingsSupertonicCard(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  setObjectName(QStringLiteral("supertonicCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* voiceRow = new QHBoxLayout();
  voiceRow->setSpacing(12);
  auto* voiceColumn = new QVBoxLayout();
  voiceColumn->setSpacing(6);
  voiceColumn->addWidget(
      makeToneLabel(QStringLiteral("Voice style"), FontToken::ui11Semibold(), Palette::ink(), "fieldLabel", this));
  styles_ = new SettingsPicker(
      bindSetting<QString>(settings_, &SettingsStore::supertonicVoice, &SettingsStore::setSupertonicVoice),
      [] {
        QList<SettingsPickerRow> rows;
        for (const QString& style : VoiceNarrator::supertonicVoiceNames()) {
          // The suffix is in the shown text alone and the id stays the plain style name, so
          // choosing a row writes a clean name. Once a style is installed its text changes, the
          // rows differ, and the picker rebuilds them.
          rows.append({supertonicVoiceStyleInstalled(style) ? style : style + QStringLiteral(" · download"), style});
        }
        return rows;
      },
      this);
  styles_->setObjectName(QStringLiteral("stylePicker"));
  styles_->setFont(FontToken::ui12());
  voiceColumn->addWidget(styles_);
  voiceRow->addLayout(voiceColumn);
  // Takes the spare width, which pushes the badge to the trailing edge.
  voiceRow->addStretch(1);
  auto* badge = new QHBoxLayout();
  badge->setSpacing(4);
  // The symbol and colour here are a starting point: follow() sets both before the constructor
  // ends.
  badgeSymbol_ =
      new SymbolGlyph(QStringLiteral("arrow.down.circle"), FontToken::ui10Semibold(), Palette::mutedInk(), this);
  badge->addWidget(badgeSymbol_);
  badge_ = new ElidedLabel(QString(), Qt::ElideRight, this);
  badge_->setObjectName(QStringLiteral("modelBadge"));
  badge_->setFont(FontToken::ui10Semibold());
  badge->addWidget(badge_);
  // Level with the "Voice style" label rather than centred on the picker below it.
  voiceRow->addLayout(badge);
  voiceRow->setAlignment(badge, Qt::AlignTop);
  column->addLayout(voiceRow);

  column->addWidget(makeToneLabel(QStringLiteral("The first use downloads the compact model and selected style. "
                                                 "Tarnwick uses the quality-safe 70-character chunker and keeps "
                                                 "exactly one page buffered ahead."),
                                  FontToken::ui10(), Palette::mutedInk(), "note", this, true));

  auto* downloadRow = new QHBoxLayout();
  downloadRow->setSpacing(10);
  download_ = new SettingsBusyButton(FontToken::ui11Semibold(), this);
  download_->setObjectName(QStringLiteral("downloadButton"));
  download_->setOutlined(supertonicAccent());
  // The click handler holds a guarded pointer, which turns null when the store is destroyed, so a
  // later press does nothing.
  const QPointer<SettingsStore> store(&settings_);
  connect(download_, &QAbstractButton::clicked, this, [store] {
    if (store) store->installSupertonic();
  });
  downloadRow->addWidget(download_);
  status_ = new SettingsStatusLine(ClampedTextLabel::unlimitedLines, this);
  status_->setObjectName(QStringLiteral("downloadStatus"));
  // The stretch gives the status the rest of the row, so a long message wraps there instead of
  // squeezing the button.
  downloadRow->addWidget(status_, 1, Qt::AlignVCenter);
  // While the status is hidden this spacer takes up the free width and keeps the button at the
  // leading edge.
  downloadRow->addStretch(0);
  column->addLayout(downloadRow);

  connect(&settings_, &SettingsStore::changed, this, &SettingsSupertonicCard::follow);
  // Comes last because follow() uses the badge, button, status line and picker made above.
  follow();
}

// Whether the model is installed comes from a free function, not from the store, so it can change
// without a changed signal. Looking again at each show picks that up.
void SettingsSupertonicCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

void SettingsSupertonicCard::follow() {
  // Asked once, so the badge's text, symbol and colours agree within one pass.
  const bool installed = supertonicModelInstalled();
  badge_->setText(installed ? QStringLiteral("Installed") : QStringLiteral("Model missing"));
  badge_->setColor(installed ? Palette::systemGreen() : Palette::mutedInk());
  badgeSymbol_->setSymbol(installed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.down.circle"));
  badgeSymbol_->setColor(installed ? Palette::systemGreen() : Palette::mutedInk());
  const bool installing = settings_.supertonicInstalling();
  // The button is disabled while installing, so a second press cannot ask for another install. It
  // stays enabled when everything is ready.
  download_->present(downloadLabel(settings_), supertonicAccent(), installing, !installing);
  status_->present(settings_.supertonicInstallStatus(), false);
  // The row texts depend on which styles are installed. After a mere show no store signal reaches
  // the picker, so it has to be told to read its rows again.
  styles_->refresh();
}

// Installing wins over ready, so preparing a model that is already loaded still reads "Preparing".
QString SettingsParakeetCard::buttonLabel(bool installing, bool ready) {
  if (installing) return QStringLiteral("Preparing\u2026");
  return ready ? QStringLiteral("Parakeet Ready \u2713") : QStringLiteral("Prepare Parakeet");
}

QString SettingsParakeetCard::stateText(std::optional<qint64> liveLoadMs, bool prepared) {
  // Tests whether a time exists, not whether it is above zero, so a load of 0 ms is reported too.
  // A value of 840 reads "Parakeet loaded in 840ms for the last Live session.", even when prepared
  // is also true.
  if (liveLoadMs) {
    return QStringLiteral("Parakeet loaded in ") + QString::number(*liveLoadMs) +
           QStringLiteral("ms for the last Live session.");
  }
  if (prepared) return QStringLiteral("Parakeet is loaded and ready for Live Mode.");
  return QStringLiteral("Parakeet loads when Live Mode starts; nothing needs downloading.");
}

// live may be null. The card then follows the settings store alone and shows no load time.
SettingsParakeetCard::SettingsParakeetCard(SettingsStore& settings, const LiveModeStore* live, QWidget* parent)
    : QWidget(parent), settings_(settings), live_(live) {
  setObjectName(QStringLiteral("parakeetCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(
      makeToneLabel(QStringLiteral("Parakeet"), FontToken::ui11Semibold(), Palette::ink(), "rowTitle", this));
  texts->addWidget(makeToneLabel(QStringLiteral("Private streaming speech recognition used by Tarnwick Live."),
                                 FontToken::ui10(), Palette::mutedInk(), "rowDetail", this, true));
  row->addLayout(texts, 1);
  download_ = new SettingsBusyButton(FontToken::ui11(), this);
  download_->setObjectName(QStringLiteral("downloadButton"));
  const QPointer<SettingsStore> store(&settings_);
  connect(download_, &QAbstractButton::clicked, this, [store] {
    if (store) store->installParakeet();
  });
  row->addWidget(download_, 0, Qt::AlignVCenter);
  column->addLayout(row);
  // Created empty; follow() fills it at the end of the constructor.
  state_ = makeToneLabel(QString(), FontToken::ui10(), Palette::ink(), "modelState", this, true);
  column->addWidget(state_);
  // The recogniser here is the on-device one the model service brings; no weights are fetched.
  column->addWidget(makeToneLabel(QStringLiteral("The Tarnwick model service hosts Parakeet with its on-device "
                                                 "recogniser, and Live Mode uses that same shared service, keeping the "
                                                 "model outside the main app process."),
                                  FontToken::ui10(), Palette::mutedInk(), "note", this, true));
  status_ = new SettingsStatusLine(ClampedTextLabel::unlimitedLines, this);
  status_->setObjectName(QStringLiteral("downloadStatus"));
  column->addWidget(status_);
  connect(&settings_, &SettingsStore::changed, this, &SettingsParakeetCard::follow);
  // A finished load is recorded in the live store, so its changes must refresh the card as well as
  // those of the settings.
  if (live) connect(live, &Store::changed, this, &SettingsParakeetCard::follow);
  follow();
}

void SettingsParakeetCard::follow() {
  const bool installing = settings_.parakeetInstalling();
  const std::optional<qint64> loaded = live_ ? live_->modelLoadMs() : std::nullopt;
  // Readiness is read from the exact wording of the store's status, so this sentence and the
  // store's must be changed together.
  const bool prepared = settings_.parakeetInstallStatus() == QLatin1String("Parakeet ready for Live Mode.");
  // Either sign makes the label read ready: a recorded load time, even one of 0 ms, or the status
  // above.
  download_->present(buttonLabel(installing, loaded || prepared), Palette::mutedInk(), installing, !installing);
  state_->setText(stateText(loaded, prepared));
  status_->present(settings_.parakeetInstallStatus(), false);
}
