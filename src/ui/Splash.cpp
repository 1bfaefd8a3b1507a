#include "ui/Splash.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "ui/CoverViewer.h"

namespace ui {

QPixmap Splash::picture() {
    QPixmap pixmap(390, 300);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(216, 228, 248));
    sky.setColorAt(1, QColor(70, 110, 170));
    painter.fillRect(pixmap.rect(), sky);
    // A stylised waveform across the middle.
    painter.setPen(QPen(QColor(255, 255, 255, 200), 3));
    QPainterPath wave;
    for (int x = 0; x <= 390; x += 3) {
        const double envelope = 1.0 - std::abs(x - 195) / 220.0;
        const double y = 170 + 55 * envelope * std::sin(x / 9.0) * std::cos(x / 37.0);
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    painter.drawPath(wave);
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(20, 40, 80));
    painter.drawText(QRect(0, 30, 390, 50), Qt::AlignCenter, "Rezevud Lite");
    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, 78, 390, 24), Qt::AlignCenter, "Doduraz");
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 255, 380, 30), Qt::AlignRight | Qt::AlignVCenter, "Version 1.4");
    return pixmap;
}

Splash::Splash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::WindowStaysOnTopHint) {
    const QString text = QString("Initializating ") + "Doduraz Rezevud Lite" + "...";
    setWindowTitle(text);
    setAccessibleName(text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The same viewer as the CD page's cover.
    auto* image = new CoverViewer(this);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture().save(&buffer, "PNG");
    image->loadFromBytes(std::vector<unsigned char>(png.begin(), png.end()));
    image->setFixedSize(390, 300);
    image->setAccessibleName("Rezevud");
    layout->addWidget(image);
    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    status_->showMessage(text);
    layout->addWidget(status_);
    setFixedSize(390, 300 + status_->sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

void Splash::showPainted() {
    show();
    raise();
    QDeadlineTimer deadline(1000);
    while (!painted_ && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!painted_) QThread::msleep(2);  // the display server's expose is on its way
    }
}

void Splash::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    painted_ = true;
}

QString Splash::statusText() const {
    return status_->currentMessage();
}

}  // namespace ui
