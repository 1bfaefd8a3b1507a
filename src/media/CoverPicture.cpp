#include "media/CoverPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <cmath>

namespace media {

bool CoverPicture::loadFromBytes(const unsigned char* data, std::size_t size) {
    image_ = QImage();
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return false;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    image_ = reader.read();
    return !image_.isNull();
}

bool CoverPicture::loadFromFile(const std::string& path) {
    image_ = QImage();
    QImageReader reader(QString::fromStdString(path));
    image_ = reader.read();
    return !image_.isNull();
}

int CoverPicture::thumbnailHeight(int width, int w, int h) {
    if (w == 0 || h == 0) return 0;
    float height = static_cast<float>(width) / static_cast<float>(w) * static_cast<float>(h);
    return static_cast<int>(std::lround(height));
}

bool CoverPicture::saveJpeg(const std::string& path, int width) const {
    if (image_.isNull()) return false;
    QImage picture = image_;
    if (width != -1) {
        int height = thumbnailHeight(width, image_.width(), image_.height());
        if (width <= 0 || height <= 0) return false;
        picture = image_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "jpeg");
    if (!writer.write(picture)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace media
