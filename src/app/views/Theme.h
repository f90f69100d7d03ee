#pragma once

#include "app/style/Palette.h"

#include <QString>

class QApplication;

// Applies the palette to the whole application: the widget palette, the shared style sheet
// and a repolish of every top-level widget, so switching appearance redraws everything.
namespace Theme {
void apply(QApplication& app, Appearance appearance);
// The style sheet built from the palette and font tokens for an appearance.
QString styleSheet(Appearance appearance);
}  // namespace Theme
