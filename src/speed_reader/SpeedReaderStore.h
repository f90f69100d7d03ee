#pragma once

#include "base/Store.h"
#include "speed_reader/SpeedReadWord.h"

#include <QList>
#include <QString>

// The one speed-reading session: its units, rate, what is read and its modes. A start of the
// controller fills it; a failed start leaves it as it was. Main thread only.
class SpeedReaderStore : public Store {
  Q_OBJECT
 public:
  static constexpr int defaultWpm = 320;
  static constexpr int minimumWpm = 120;
  static constexpr int maximumWpm = 900;

  explicit SpeedReaderStore(QObject* parent = nullptr) : Store(parent) {}

  // The session's units in reading order, with a page marker between consecutive pages.
  const QList<SpeedReadWord>& words() const { return words_; }
  // Every call is a new load of units, even of units equal to those held: a second start on the
  // same text is a new session all the same.
  void setWords(const QList<SpeedReadWord>& value);
  // Raised by every load of units (each successful start, and reset()). What is derived from the
  // units (the grouped units, the stage's column sizes) is kept per load.
  quint64 loadCount() const { return loadCount_; }
  int wpm() const { return wpm_; }
  void setWpm(int value) { assign(wpm_, value); }
  // "p.3", "p.3-5", or the label a text start was given.
  const QString& rangeLabel() const { return rangeLabel_; }
  void setRangeLabel(const QString& value) { assign(rangeLabel_, value); }
  // The pages' trimmed texts joined by a blank line, or the trimmed text of a text start.
  const QString& sourceText() const { return sourceText_; }
  void setSourceText(const QString& value) { assign(sourceText_, value); }
  // 1-based pages of the session.
  int rangeStart() const { return rangeStart_; }
  void setRangeStart(int value) { assign(rangeStart_, value); }
  int rangeEnd() const { return rangeEnd_; }
  void setRangeEnd(int value) { assign(rangeEnd_, value); }
  // Phrase grouping on.
  bool autoMode() const { return autoMode_; }
  void setAutoMode(bool value) { assign(autoMode_, value); }
  // At the session's end, go on to the next page.
  bool continuousEnabled() const { return continuousEnabled_; }
  void setContinuousEnabled(bool value) { assign(continuousEnabled_, value); }
  // Narration drives the shown unit instead of the timer.
  bool voiceSyncEnabled() const { return voiceSyncEnabled_; }
  void setVoiceSyncEnabled(bool value) { assign(voiceSyncEnabled_, value); }
  // The session came from a page range rather than a given text.
  bool sourceIsPageRange() const { return sourceIsPageRange_; }
  void setSourceIsPageRange(bool value) { assign(sourceIsPageRange_, value); }

  // Back to an empty session on page 1 with every mode off; the rate stays, so the last chosen
  // one survives clearing the application's state.
  void reset();

 private:
  QList<SpeedReadWord> words_;
  quint64 loadCount_ = 0;
  int wpm_ = defaultWpm;
  QString rangeLabel_ = QStringLiteral("p.1");
  QString sourceText_;
  int rangeStart_ = 1;
  int rangeEnd_ = 1;
  bool autoMode_ = false;
  bool continuousEnabled_ = false;
  bool voiceSyncEnabled_ = false;
  bool sourceIsPageRange_ = true;
};
