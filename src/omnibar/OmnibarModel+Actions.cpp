#include "base/NextTurn.h"
#include "omnibar/OmnibarModel.h"

#include <QPointer>

#include <algorithm>
#include <climits>

void OmnibarModel::moveSelection(int step) {
  if (closed_) return;
  const int count = int(results_.size());
  if (count == 0) return;
  setSelection(((selection_ + step) % count + count) % count);
  selectionChosen_ = true;
}

bool OmnibarModel::typedTextRunsACommand() const {
  QString text = runtime_.commandText().trimmed();
  if (!text.startsWith(u':') && !text.startsWith(u'>')) return false;
  return router_.suggestionContext(text.mid(1)).has_value();
}

bool OmnibarModel::textNamesCommand(const CommandPaletteItem& item) const {
  const QString text = runtime_.commandText().trimmed();
  if (!text.startsWith(u':') && !text.startsWith(u'>')) return false;
  return text.mid(1).compare(item.key, Qt::CaseInsensitive) == 0;
}

void OmnibarModel::submit() {
  if (closed_) return;
  // Return acts on the list of the text as it stands, never on one left from an earlier text: a
  // list still on its way is hurried, and Return runs its row when it lands.
  if (builtForText_ != runtime_.commandText()) refreshResults();
  if (rowsAreOfAnEarlierText()) {
    hurrySearch();
    returnPending_ = true;
    return;
  }
  if (selection_ < 0 || selection_ >= results_.size()) {
    runCommandText();
    return;
  }
  const OmnibarResult row = results_.at(selection_);
  if (row.is<OmnibarResult::Invalid>()) return;
  if (const auto* parameter = row.as<OmnibarResult::Parameter>()) {
    // A file of a ":open" listing opens; a folder of it is entered, as Tab does.
    if (parameter->file) {
      dismiss();
      runtime_.openTarget(*parameter->file);
      return;
    }
    if (row.id.startsWith(u"open-path:")) {
      activate(row);
      return;
    }
    // A value the reader moved to is put in; otherwise the typed text runs as typed.
    if (selectionChosen_) {
      activate(row);
    } else {
      runCommandText();
    }
    return;
  }
  if (const auto* command = row.as<OmnibarResult::Command>()) {
    // A command word typed in full runs as typed, arguments and all, never as the first row's
    // command; a row the reader moved to runs, and a word typed in part is completed.
    if (!selectionChosen_) {
      if (command->item.key == u"open" && textNamesCommand(command->item)) {
        activate(row);
        return;
      }
      if (textNamesCommand(command->item) || typedTextRunsACommand()) {
        runCommandText();
        return;
      }
    }
  }
  activate(row);
}

void OmnibarModel::activate(const OmnibarResult& row) {
  if (closed_) return;
  std::visit(
      [this](const auto& payload) {
        using Case = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Case, OmnibarResult::Command>) {
          if (payload.item.takesArgument) {
            runtime_.setCommandText(u':' + payload.item.key + u' ');
            emit focusFieldRequested();
            refreshIfTextChanged();
          } else {
            runtime_.setCommandText(u':' + payload.item.key);
            runCommandText();
          }
        } else if constexpr (std::is_same_v<Case, OmnibarResult::Parameter>) {
          QString text = runtime_.commandText();
          int focusRequests = 0;
          CommandRouter::apply(payload.item, text, focusRequests);
          runtime_.setCommandText(text);
          runtime_.requestFieldFocus();
          emit focusFieldRequested();
          refreshOnNextTurn();
        } else if constexpr (std::is_same_v<Case, OmnibarResult::Target>) {
          dismiss();
          runtime_.openTarget(payload.target);
        } else if constexpr (std::is_same_v<Case, OmnibarResult::Page>) {
          runtime_.goToPage(int(std::min<qint64>(qint64(payload.index) + 1, INT_MAX)));
          dismiss();
        } else if constexpr (std::is_same_v<Case, OmnibarResult::Concept>) {
          runtime_.goToPage(conceptPageIndex(payload.entry) + 1);
          runtime_.showConcept(payload.entry);
          dismiss();
        } else if constexpr (std::is_same_v<Case, OmnibarResult::VoiceAudio>) {
          dismiss();
          runtime_.playVoiceSession(payload.session);
        } else if constexpr (std::is_same_v<Case, OmnibarResult::LiveAudio>) {
          dismiss();
          runtime_.replayLiveSession(payload.session.folder.toLocalFile());
        } else if constexpr (std::is_same_v<Case, OmnibarResult::Ask>) {
          runCommandText();
        }
      },
      row.payload);
}

bool OmnibarModel::acceptSuggestion() {
  if (closed_) return false;
  const std::optional<QString> suggestion = runtime_.commandSuggestion();
  if (!suggestion) return false;
  runtime_.setCommandText(*suggestion);
  emit focusFieldRequested();
  refreshIfTextChanged();
  return true;
}

QCoro::Task<> OmnibarModel::refreshOnNextTurn() {
  // The field holds the new text by the next turn; the list and the caret follow it there.
  const QPointer<OmnibarModel> self(this);
  const NextTurn turn;
  co_await turn;
  if (!self) co_return;
  self->refreshIfTextChanged();
  emit self->focusFieldRequested();
}

void OmnibarModel::runCommandText() {
  const QPointer<OmnibarModel> self(this);
  runningCommandText_ = true;
  runtime_.submitCommand();
  if (!self) return;
  runningCommandText_ = false;
  // Still shown (a text of spaces runs nothing): the list is the one of the text now.
  refreshIfTextChanged();
}

void OmnibarModel::dismiss() {
  cancelOpenSearch();
  runtime_.hideOmnibar();
}

void OmnibarModel::close() {
  closed_ = true;
  cancelOpenSearch();
}

QCoro::Task<> OmnibarModel::appear() {
  const QPointer<OmnibarModel> self(this);
  const quint64 appearance = ++appearance_;
  recentItems_.clear();
  recentOffset_ = 0;
  hasMoreRecents_ = true;
  auto loading = loadMoreRecents();
  co_await loading;
  if (!self || self->appearance_ != appearance) co_return;
  // A list the text already has stays, with a search it started and a Return waiting for it.
  self->refreshIfTextChanged();
}

QCoro::Task<> OmnibarModel::loadMoreRecents() {
  const QPointer<OmnibarModel> self(this);
  if (loadingRecents_ || !hasMoreRecents_ || !runtime_.commandText().trimmed().isEmpty()) co_return;
  loadingRecents_ = true;
  // Pending drawing runs before the database is read.
  const NextTurn turn;
  co_await turn;
  if (!self) co_return;
  if (self->closed_) {
    self->loadingRecents_ = false;
    co_return;
  }
  const QList<LibraryItem> page = self->runtime_.loadRecentLibraryItems(recentPageSize, self->recentOffset_);
  QStringList sources;
  for (const LibraryItem& item : self->recentItems_) sources.append(item.source);
  for (const LibraryItem& item : page) {
    if (sources.contains(item.source)) continue;
    sources.append(item.source);
    self->recentItems_.append(item);
  }
  // The offset moves by the whole page, repeats included.
  self->recentOffset_ += int(page.size());
  self->hasMoreRecents_ = page.size() == recentPageSize;
  self->loadingRecents_ = false;
  if (!self->runtime_.commandText().trimmed().isEmpty()) co_return;
  // The rows grow under the highlighted one, which stays.
  const int kept = self->selection_;
  self->defaultResults();
  self->selection_ = std::min<int>(kept, std::max<int>(0, int(self->results_.size()) - 1));
  emit self->changed();
}

void OmnibarModel::loadMoreRecentsIfNeeded(int index) {
  if (index != results_.size() - 1 || !runtime_.commandText().trimmed().isEmpty()) return;
  loadMoreRecents();
}
