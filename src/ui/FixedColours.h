#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace ui {

// The program's own light grey (lists, the job dialog) and light blue (the player).
inline const QColor kLightGrey(245, 245, 245);
inline const QColor kLightBlue(216, 228, 248);

// Gives `widget` (and so its children) a fixed `colour` for `background` (Window or Base) and
// the dark text that goes with it, so that a dark desktop palette never puts its light text on
// the light colour. Every other role keeps following the desktop.
void fixColours(QWidget* widget, QPalette::ColorRole background, const QColor& colour);

}  // namespace ui
