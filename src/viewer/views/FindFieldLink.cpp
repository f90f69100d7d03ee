/*
 * Carries typing, Return and focus from a find bar's field to the controller and the UIStore, and
 * brings store changes back to the field. The event filter watches the field for keys and focus,
 * and the bar for showing and hiding. A show and a new focus request both lead to requestFocus();
 * each of its attempts checks the presentation and visibility again in focusField(), because
 * either may have changed before a delayed attempt runs.
 */
#include "viewer/views/FindFieldLink.h"

#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

FindFieldLink::FindFieldLink(QWidget* bar, QLineEdit* field, FindBarEnvironment environment,
                             SearchPresentation presentation, bool focusAtOnce,
                             std::vector<std::chrono::milliseconds> focusDelays)
    : QObject(bar),
      bar_(bar),
      field_(field),
      environment_(environment),
      ui_(environment.ui),
      clock_(environment.clock ? *environment.clock : Clock::shared()),
      presentation_(presentation),
      focusAtOnce_(focusAtOnce),
      focusDelays_(std::move(focusDelays)) {
  UIStore& ui = *environment_.ui;
  // Read before connecting, so an earlier request is not taken for a new one; showing the bar asks
  // for the focus anyway.
  lastFocusRequest_ = ui.findBarFocusRequest();
  field->setText(ui.findQuery());
  // textEdited reports only the user's edits, so the setText() in syncFromStore() does not come
  // back here as a new query.
  connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!ui_ || !environment_.status) return;
    ui_->setSelectedSearchResultPage(std::nullopt);
    environment_.controller->updateFindQuery(text, *ui_, *environment_.status);
  });
  connect(field, &QLineEdit::returnPressed, this, [this] {
    if (ui_ && environment_.status) environment_.controller->findNext(*ui_, *environment_.status);
  });
  connect(&ui, &UIStore::changed, this, &FindFieldLink::syncFromStore);
  field->installEventFilter(this);
  bar->installEventFilter(this);
}

FindFieldLink::~FindFieldLink() {
  // A bar taken away while still on screen leaves without a hide.
  if (ui_ && shown_) ui_->setIsFindBarFocused(false);
}

void FindFieldLink::syncFromStore() {
  if (!ui_ || !field_) return;
  // Only a change of the text: setting the same text would move the cursor under the typist.
  if (field_->text() != ui_->findQuery()) field_->setText(ui_->findQuery());
  if (ui_->findBarFocusRequest() != lastFocusRequest_) {
    // Noted even while the bar is hidden: a request that goes from 3 to 4 then is used up, not
    // replayed later.
    lastFocusRequest_ = ui_->findBarFocusRequest();
    if (bar_ && bar_->isVisible()) requestFocus();
  }
}

void FindFieldLink::requestFocus() {
  if (focusAtOnce_) focusField();
  for (const std::chrono::milliseconds delay : focusDelays_) {
    if (delay.count() == 0) {
      QTimer::singleShot(0, this, [this] { focusField(); });
    } else {
      clock_.schedule(delay, this, [this] { focusField(); });
    }
  }
}

void FindFieldLink::focusField() {
  if (!ui_ || ui_->searchPresentation() != presentation_) return;
  if (field_ && bar_ && bar_->isVisible()) field_->setFocus(Qt::OtherFocusReason);
}

bool FindFieldLink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && ui_) {
    // Shift+Return steps back, as in every find field; the field's Return signal would step on.
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Enter on the keypad carries KeypadModifier, which is masked out so that Shift+Enter works
      // there too.
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        if (environment_.status) environment_.controller->findPrevious(*ui_, *environment_.status);
        return true;
      }
    }
    if (event->type() == QEvent::FocusIn) ui_->setIsFindBarFocused(true);
    if (event->type() == QEvent::FocusOut) ui_->setIsFindBarFocused(false);
  } else if (watched == bar_) {
    if (event->type() == QEvent::Show) {
      shown_ = true;
      requestFocus();
    }
    if (event->type() == QEvent::Hide) {
      shown_ = false;
      if (ui_) ui_->setIsFindBarFocused(false);
    }
  }
  return QObject::eventFilter(watched, event);
}
