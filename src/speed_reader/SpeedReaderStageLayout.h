#pragma once

#include "speed_reader/SpeedReadWord.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// The sizes of the speed reader's word stage, in points. The focus letter of every unit falls on
// the stage's centre: the prefix and suffix cells around it have one width for the whole session,
// taken from the session's words (page markers left out), so the column never moves.

// The element at round(fraction × (n − 1)) of a sorted list (halves away from zero); 0 when empty.
int percentileValue(const QList<int>& sorted, double fraction);
// The width of a text in the reading serif at that size and weight, rounded up to a whole point.
int measuredWidth(const QString& text, double size, bool bold);

// Base font size: 50, or 42 from 550 words per minute.
double stageBaseFontSize(int wpm);

// What the column sizes take from the session's words at one base size. Measuring every word is
// the costly part: the stage keeps it per load of the store and base size.
struct SpeedReaderWordColumns {
  double baseSize = 50;
  // Any word that is not a page marker.
  bool hasWords = false;
  // The widest focus string in serif bold at the base size ("M" for an empty one).
  int widestFocus = 0;
  // The larger of the 0.97 percentiles of the prefixes' and the suffixes' character counts.
  int sideCharacters = 0;
};
SpeedReaderWordColumns measureWordColumns(const QList<SpeedReadWord>& words, double baseSize);

struct SpeedReaderStageMetrics {
  double baseSize = 50;            // F
  double focusColumn = 0;          // C
  double available = 0;            // A
  double inset = 0;                // I
  double side = 0;                 // S: the prefix and the suffix cells
  double contextWidth = 0;         // K: the previous and next units
  double contextOffset = 0;        // O: from the centre to the context frames
  double contextFontSize = 0;      // Fc
  double contextHeight = 0;        // Hc
};
// The stage's sizes for a card `cardWidth` wide.
SpeedReaderStageMetrics stageMetrics(const SpeedReaderWordColumns& columns, double cardWidth);

// One unit's row: shrunk to fit the side and the available width, never below 66 % of the base
// size nor below 24 points (clipped beyond that).
struct SpeedReaderRowLayout {
  double fontSize = 0;    // Fu
  double focusCell = 0;   // Cu
  double rowHeight = 0;   // R
};
SpeedReaderRowLayout unitRowLayout(const SpeedReadWord& unit, const SpeedReaderStageMetrics& metrics);

// Where the faint previous and next units are drawn around the unit shown on a stage of `stage`
// (centred there): each in its frame, O from the centre, cut back so that it keeps 18 points from
// the unit's drawn prefix and suffix and 12 from the stage's edge; none where less than 36 points
// are left. Two units are thus never drawn over one another, nor past the stage.
struct SpeedReaderContextFrames {
  std::optional<QRectF> previous;
  std::optional<QRectF> next;
};
SpeedReaderContextFrames stageContextFrames(const SpeedReadWord& unit, const SpeedReaderRowLayout& row,
                                            const SpeedReaderStageMetrics& metrics, const QRectF& stage);
