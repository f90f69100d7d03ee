#include "app/state/UIStore.h"

#include "base/StoredPreference.h"

#include <QSettings>

namespace {
void persist(const char* key, const QVariant& value) { StoredPreference::write(QLatin1String(key), value); }

// A stored Bool: a real Bool, or a text or number that reads as one. Anything else is of the
// wrong kind: refused (and said), it reads as nothing.
std::optional<bool> storedBool(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(QLatin1String(key));
  if (!value.isValid()) return std::nullopt;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  const QString text = value.toString().trimmed().toLower();
  if (text == u"true" || text == u"yes") return true;
  if (text == u"false" || text == u"no") return false;
  bool ok = false;
  const double number = text.toDouble(&ok);
  if (ok) return number != 0;
  StoredPreference::refuse(QLatin1String(key), value, QStringLiteral("is not true or false"));
  return std::nullopt;
}

template <typename E>
std::optional<E> storedCase(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(QLatin1String(key));
  if (!value.isValid()) return std::nullopt;
  std::optional<E> stored = value.typeId() == QMetaType::QString ? fromStoredText<E>(value.toString()) : std::nullopt;
  if (!stored) StoredPreference::refuse(QLatin1String(key), value, QStringLiteral("is not one of its choices"));
  return stored;
}
}  // namespace

UIStore::UIStore(QObject* parent) : Store(parent) { restorePersistedChoices(); }

void UIStore::remember(const char* key, const QVariant& value) const {
  // A choice the store does not hold is not written while restoring: it reads back the same, and
  // a first start would otherwise write the settings file, and wait for the disk, once per choice.
  // One held in another form, or given up for another panel, is written as it now stands.
  if (restoringChoices_ && !QSettings().contains(QLatin1String(key))) return;
  persist(key, value);
}

void UIStore::restorePersistedChoices() {
  restoringChoices_ = true;
  const QSettings settings;
  if (const auto visible = storedBool(settings, activityBarVisibleKey)) {
    setActivityBarVisible(*visible);
  }
  if (const auto tab = storedCase<SidePanelTab>(settings, studyPanelTabKey)) setSidePanelTab(*tab);
  if (const auto presentation = storedCase<SearchPresentation>(settings, searchPresentationKey)) {
    setSearchPresentation(*presentation);
  }
  if (const auto tab = storedCase<LeftSidebarTab>(settings, documentPanelTabKey)) setLeftSidebarTab(*tab);
  if (const auto mode = storedCase<QuizStudyMode>(settings, quizModeKey)) setQuizStudyMode(*mode);

  // A restored study panel wins over a restored document panel. The floating find bar is not a
  // panel: it comes when the reader looks for something in the document in front, and back at
  // a start it would be an empty field over a document nobody searched.
  const bool documentPanelOpen = storedBool(settings, documentPanelOpenKey).value_or(false);
  const bool studyPanelOpen = storedBool(settings, studyPanelOpenKey).value_or(false);
  const bool floatingFind =
      leftSidebarTab_ == LeftSidebarTab::search && searchPresentation_ == SearchPresentation::overlay;
  setShowAgentPanel(studyPanelOpen);
  setFindVisible(documentPanelOpen && !studyPanelOpen && !floatingFind);
  restoringChoices_ = false;
}

void UIStore::setActiveModal(std::optional<ActiveModal> value) {
  const std::optional<ActiveModal> old = activeModal_;
  assign(activeModal_, value);
  if (value && value != old) modalPresentationSequence_ = nextPresentationStamp();
  // Any other modal, or none, ends the expanded thread: opened again later it shows the new one.
  if (old == ActiveModal::passageThread && value != old) setExpandedPassageThreadId(std::nullopt);
  if (old == ActiveModal::quiz && !value && restoreQuizPanelAfterModal_) {
    restoreQuizPanelAfterModal_ = false;
    setSidePanelTab(SidePanelTab::quiz);
    setShowAgentPanel(true);
  }
}

void UIStore::setShowAgentPanel(bool value) {
  const bool old = showAgentPanel_;
  assign(showAgentPanel_, value);
  if (!old && value) {
    // Opening the study panel always closes the document panel.
    if (findVisible_) setFindVisible(false);
    setActivityBarVisible(true);
    rightPanelPresentationSequence_ = nextPresentationStamp();
  }
  remember(studyPanelOpenKey, value);
}

void UIStore::setFindVisible(bool value) {
  const bool old = findVisible_;
  assign(findVisible_, value);
  if (!old && value) {
    // Only the sidebar takes the study panel's place; the floating find bar (the search tab
    // in overlay presentation) sits beside it. Files and the outline are always the sidebar.
    if (leftSidebarTab_ != LeftSidebarTab::search || searchPresentation_ == SearchPresentation::sidebar) {
      if (showAgentPanel_) setShowAgentPanel(false);
      setActivityBarVisible(true);
    }
    leftSidebarPresentationSequence_ = nextPresentationStamp();
  }
  remember(documentPanelOpenKey, value);
}

void UIStore::setSidePanelTab(SidePanelTab value) {
  assign(sidePanelTab_, value);
  remember(studyPanelTabKey, storedText(value));
}

void UIStore::setQuizStudyMode(QuizStudyMode value) {
  assign(quizStudyMode_, value);
  remember(quizModeKey, storedText(value));
}

void UIStore::setLeftSidebarTab(LeftSidebarTab value) {
  assign(leftSidebarTab_, value);
  remember(documentPanelTabKey, storedText(value));
}

void UIStore::setSearchPresentation(SearchPresentation value) {
  assign(searchPresentation_, value);
  remember(searchPresentationKey, storedText(value));
}

void UIStore::setActivityBarVisible(bool value) {
  assign(activityBarVisible_, value);
  remember(activityBarVisibleKey, value);
}

void UIStore::expandPassageThread(const QString& threadId) {
  setExpandedPassageThreadId(threadId);
  setActiveModal(ActiveModal::passageThread);
}

void UIStore::collapsePassageThread() {
  setExpandedPassageThreadId(std::nullopt);
  setActiveModal(std::nullopt);
}

void UIStore::expandQuizToModal() {
  restoreQuizPanelAfterModal_ = true;
  setSidePanelTab(SidePanelTab::quiz);
  setShowAgentPanel(false);
  setActiveModal(ActiveModal::quiz);
}

void UIStore::openFind(SearchPresentation presentation) {
  setLeftSidebarTab(LeftSidebarTab::search);
  setSearchPresentation(presentation);
  setFindVisible(true);
  setFindBarFocusRequest(findBarFocusRequest_ + 1);
}

void UIStore::showDocumentSidebarTab(LeftSidebarTab tab) {
  if (tab == LeftSidebarTab::search) {
    openFind(SearchPresentation::sidebar);
    return;
  }
  setLeftSidebarTab(tab);
  setFindVisible(true);
}

bool UIStore::toggleStudyPanelTab(SidePanelTab tab) {
  if (showAgentPanel_ && sidePanelTab_ == tab) {
    setShowAgentPanel(false);
    return false;
  }
  setSidePanelTab(tab);
  setShowAgentPanel(true);
  return true;
}

std::optional<DismissiblePresentation> UIStore::topDismissiblePresentation() const {
  std::optional<DismissiblePresentation> best;
  int bestStamp = 0;
  const auto consider = [&](bool open, DismissiblePresentation surface, int stamp) {
    if (!open) return;
    if (!best || stamp > bestStamp) {
      best = surface;
      bestStamp = stamp;
    }
  };
  consider(activeModal_.has_value(), DismissiblePresentation::modal, modalPresentationSequence_);
  consider(findVisible_, DismissiblePresentation::leftSidebar, leftSidebarPresentationSequence_);
  consider(showAgentPanel_, DismissiblePresentation::rightPanel, rightPanelPresentationSequence_);
  return best;
}
