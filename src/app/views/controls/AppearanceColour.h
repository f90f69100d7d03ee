#pragma once

#include "app/style/Palette.h"

#include <QPalette>

class QWidget;

// Sets one palette role of a widget to a palette colour and sets it again whenever the
// application's appearance changes, so a widget made in one appearance never keeps its colours
// into the other. With `fillBackground` the widget also paints its background from the role.
void followAppearance(QWidget* widget, QPalette::ColorRole role, const DynamicColor& color,
                      bool fillBackground = false);
