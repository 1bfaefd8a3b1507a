#include "ui/FixedColours.h"

#include <QWidget>

namespace ui {
namespace {

// The text of a classic light window, and its grey for what is disabled.
const QColor kText(0, 0, 0);
const QColor kDisabledText(109, 109, 109);

}  // namespace

void fixColours(QWidget* widget, QPalette::ColorRole background, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(background, colour);
    if (background == QPalette::Base) pal.setColor(QPalette::AlternateBase, colour);
    const QPalette::ColorRole text =
        background == QPalette::Base ? QPalette::Text : QPalette::WindowText;
    pal.setColor(QPalette::Active, text, kText);
    pal.setColor(QPalette::Inactive, text, kText);
    pal.setColor(QPalette::Disabled, text, kDisabledText);
    widget->setPalette(pal);
}

}  // namespace ui
