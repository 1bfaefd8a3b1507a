#include "ui/ProportionalSplitter.h"

#include <QResizeEvent>
#include <algorithm>

namespace ui {

ProportionalSplitter::ProportionalSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setHandleWidth(kHandle);
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this](int pos, int) {
        const int a = available();
        if (a <= 0) return;
        upper_ = pos;
        share_ = double(pos) / a;
    });
}

int ProportionalSplitter::available() const {
    // The whole height, the divider's band included, as the list's share is measured.
    return height();
}

int ProportionalSplitter::upperHeight() const {
    return sizes().value(0);
}

void ProportionalSplitter::place(int a) {
    upper_ = std::clamp(upper_, kMinimum, std::max(kMinimum, a - kMinimum));
    share_ = double(upper_) / a;
    setSizes({upper_, std::max(0, a - upper_ - handleWidth())});
}

void ProportionalSplitter::setUpperHeight(int height) {
    const int a = available();
    if (a <= 0) return;
    upper_ = height;
    place(a);
}

void ProportionalSplitter::apply(int a) {
    if (a <= 0 || count() < 2) return;
    if (share_ < 0)
        upper_ = a / 7 * 4;
    else
        upper_ = int(share_ * a + 0.5);
    place(a);
}

void ProportionalSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    apply(available());
}

}  // namespace ui
