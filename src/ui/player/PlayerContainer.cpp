#include "ui/player/PlayerContainer.h"

#include <algorithm>

#include "ui/FixedColours.h"
#include "ui/player/PlayerPanel.h"

namespace ui {

PlayerContainer::PlayerContainer(QWidget* parent) : QWidget(parent) {
    setAccessibleName("Player");
    // The player's light blue, also in the margin around the panel.
    setAutoFillBackground(true);
    fixColours(this, QPalette::Window, kLightBlue);
}

void PlayerContainer::setPanel(PlayerPanel* panel) {
    panel_ = panel;
    if (isVisible()) adopt();
}

PlayerPanel* PlayerContainer::panel() const {
    return panel_;
}

void PlayerContainer::adopt() {
    if (!panel_) return;
    if (panel_->parentWidget() != this) panel_->setParent(this);
    panel_->setGeometry(5, 5, std::max(width() - 10, 0), std::max(height() - 10, 0));
    panel_->show();
}

void PlayerContainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    adopt();
}

void PlayerContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (panel_ && panel_->parentWidget() == this)
        panel_->setGeometry(5, 5, std::max(width() - 10, 0), std::max(height() - 10, 0));
}

}  // namespace ui
