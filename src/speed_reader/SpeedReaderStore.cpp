/*
 * Raises the load count before signalling, so listeners already see the new load; reset() empties
 * the units while the other fields still hold their old values.
 */
#include "speed_reader/SpeedReaderStore.h"

void SpeedReaderStore::setWords(const QList<SpeedReadWord>& value) {
  words_ = value;
  ++loadCount_;
  emit changed();
}

void SpeedReaderStore::reset() {
  setWords({});
  setRangeLabel(QStringLiteral("p.1"));
  setSourceText({});
  setRangeStart(1);
  setRangeEnd(1);
  setAutoMode(false);
  setContinuousEnabled(false);
  setVoiceSyncEnabled(false);
  setSourceIsPageRange(true);
}
