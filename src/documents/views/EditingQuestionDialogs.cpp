/*
 * Words the two questions about unsaved and recovered edits and asks them in blocking message
 * boxes. Each ask method takes its sentence and detail from the static text builders, adds its
 * buttons, runs the optional hook and then waits in exec(). The button clicked is mapped to a
 * choice, and whatever is not one of the first two buttons counts as the answer that decides
 * nothing.
 */
#include "documents/views/EditingQuestionDialogs.h"

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

// The window is held through a QPointer, so once it is destroyed the boxes get a null parent
// instead of a dangling one.
EditingQuestionDialogs::EditingQuestionDialogs(QWidget* window) : window_(window) {}

QString EditingQuestionDialogs::unsavedEditsText(const UnsavedEditsQuestion& question) {
  const QString what = question.fileNames.size() == 1 ? question.fileNames.front()
                                                      : QStringLiteral("%1 files").arg(question.fileNames.size());
  const QString when = question.occasion == UnsavedEditsQuestion::Occasion::quit ? QStringLiteral("quitting")
                                                                                 : QStringLiteral("closing its tab");
  // Both values go into one arg() call, which fills them in a single pass; chained calls would
  // also replace a "%2" that is part of a file name.
  return QStringLiteral("Save the changes to %1 before %2?").arg(what, when);
}

QString EditingQuestionDialogs::unsavedEditsDetail(const UnsavedEditsQuestion& question) {
  const QString lost = question.fileNames.size() == 1 ? QStringLiteral("Its changes are lost if you discard them.")
                                                      : QStringLiteral("Their changes are lost if you discard them.");
  // A single name already stands in the main sentence, so names are listed, one to a line, just
  // for several files.
  if (question.fileNames.size() == 1) return lost;
  return question.fileNames.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + lost;
}

QString EditingQuestionDialogs::recoveredEditsText(const RecoveredEditsOffer& offer) {
  // The time is converted to local time and written in the short format of the default locale.
  return QStringLiteral("Tarnwick kept unsaved edits to %1 from %2.")
      .arg(offer.fileName, QLocale().toString(offer.keptAt.toLocalTime(), QLocale::ShortFormat));
}

QString EditingQuestionDialogs::recoveredEditsDetail(const RecoveredEditsOffer& offer) {
  QString detail = QStringLiteral("Restore them to go on editing; the file itself changes only when you save.");
  if (offer.fileChangedSince) detail += QStringLiteral(" The file has changed since then.");
  return detail;
}

UnsavedEditsChoice EditingQuestionDialogs::askAboutUnsavedEdits(const UnsavedEditsQuestion& question) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved Edits"), unsavedEditsText(question),
                  QMessageBox::NoButton, window_);
  box.setObjectName(QStringLiteral("unsavedEditsQuestion"));
  box.setInformativeText(unsavedEditsDetail(question));
  QPushButton* save = box.addButton(
      question.fileNames.size() > 1 ? QStringLiteral("&Save All") : QStringLiteral("&Save"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Enter saves and Escape or closing the box cancels, so dismissing the question never discards
  // edits.
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  // The hook runs after the buttons and defaults are in place and before exec() blocks, so it sees
  // the finished box and can arrange an answer.
  if (onShown_) onShown_(box);
  box.exec();
  // The clicked button is compared by pointer, because the value exec() returns is not meaningful
  // for buttons added with custom text.
  if (box.clickedButton() == save) return UnsavedEditsChoice::save;
  if (box.clickedButton() == discard) return UnsavedEditsChoice::discard;
  return UnsavedEditsChoice::cancel;
}

RecoveredEditsChoice EditingQuestionDialogs::offerRecoveredEdits(const RecoveredEditsOffer& offer) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Unsaved Edits Kept"), recoveredEditsText(offer),
                  QMessageBox::NoButton, window_);
  box.setObjectName(QStringLiteral("recoveredEditsOffer"));
  box.setInformativeText(recoveredEditsDetail(offer));
  QPushButton* restore = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
  QPushButton* later = box.addButton(QStringLiteral("&Not Now"), QMessageBox::RejectRole);
  box.setDefaultButton(restore);
  // Escape answers "not now", which keeps it apart from the explicit Discard.
  box.setEscapeButton(later);
  if (onShown_) onShown_(box);
  box.exec();
  if (box.clickedButton() == restore) return RecoveredEditsChoice::restore;
  if (box.clickedButton() == discard) return RecoveredEditsChoice::discard;
  return RecoveredEditsChoice::later;
}
