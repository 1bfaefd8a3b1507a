#include "ui/CoverViewer.h"

#include <QFile>
#include <QPainter>
#include <algorithm>

#include "ui/FixedColours.h"

namespace ui {

CoverViewer::CoverViewer(QWidget* parent) : QWidget(parent) {
    setAccessibleName("Album art");
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CoverViewer::loaded() {
    update();
}

bool CoverViewer::loadFromBytes(const std::vector<unsigned char>& bytes) {
    const bool ok = picture_.loadFromBytes(bytes);
    loaded();
    return ok;
}

bool CoverViewer::loadFromResource(const QString& resource) {
    picture_.clear();
    QFile file(resource);
    bool ok = false;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        ok = picture_.loadFromBytes(reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<std::size_t>(data.size()));
    }
    loaded();
    return ok;
}

bool CoverViewer::loadFromFile(const QString& path) {
    const bool ok = picture_.loadFromFile(path.toStdString());
    loaded();
    return ok;
}

void CoverViewer::clear() {
    picture_.clear();
    loaded();
}

bool CoverViewer::save(const std::string& path, int width) const {
    return picture_.saveJpeg(path, width);
}

QRect CoverViewer::drawnRect(QSize client, QSize picture) {
    const int longest = std::max(picture.width(), picture.height());
    if (longest <= 0) return {};
    const float f =
        static_cast<float>(std::max(client.width(), client.height())) / static_cast<float>(longest);
    const int w = static_cast<int>(static_cast<float>(picture.width()) * f);
    const int h = static_cast<int>(static_cast<float>(picture.height()) * f);
    return {(client.width() - w) / 2, (client.height() - h) / 2, w, h};
}

void CoverViewer::paintEvent(QPaintEvent*) {
    if (picture_.isEmpty()) return;
    QPainter painter(this);
    painter.fillRect(rect(), kLightGrey);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawnRect(size(), picture_.image().size()), picture_.image());
}

}  // namespace ui
