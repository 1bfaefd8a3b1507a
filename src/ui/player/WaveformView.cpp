#include "ui/player/WaveformView.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "player/PlaybackEngine.h"

namespace ui {

WaveformView::WaveformView(player::PlaybackEngine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    setAccessibleName("Waveform");
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::ClickFocus);
    // Every pixel is painted each time: nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool WaveformView::refresh() {
    std::shared_ptr<const player::Picture> latest = engine_.picture();
    if (latest == shown_) return false;
    shown_ = std::move(latest);
    update();
    return true;
}

void WaveformView::followFullScreen(QWidget* frame) {
    const bool wanted = engine_.fullScreen();
    if (wanted == fullScreenShown_) return;
    fullScreenShown_ = wanted;
    if (wanted) {
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
        activateWindow();
        setFocus();
    } else {
        setParent(frame, Qt::Widget);
        setFixedSize(kWidth, kHeight);
        move(5, 5);
        show();
    }
}

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::shared_ptr<const player::Picture> picture = shown_;
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The picture's bytes stay alive while `picture` is held; QImage only looks at them.
    const QImage image(picture->rgb.data(), picture->width, picture->height, picture->width * 3,
                       QImage::Format_RGB888);
    if (image.size() == size())
        painter.drawImage(0, 0, image);
    else
        painter.drawImage(rect(), image);
}

void WaveformView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        engine_.escapeKey();
        emit inputForwarded();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
    // A double-click arrives as a second press (QWidget's default); the engine decides.
    if (event->button() == Qt::LeftButton) {
        engine_.leftButtonPress();
        emit inputForwarded();
    }
    QWidget::mousePressEvent(event);
}

}  // namespace ui
