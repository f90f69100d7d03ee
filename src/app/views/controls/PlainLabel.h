#pragma once

#include "app/style/Palette.h"

#include <QFont>
#include <QLabel>

// A label showing its text as typed (never read as markup), in a font and a palette colour, named
// for tests and style sheets.
QLabel* makePlainLabel(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                       QWidget* parent);
