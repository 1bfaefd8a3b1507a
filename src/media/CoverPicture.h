#pragma once

#include <QImage>
#include <cstddef>
#include <string>
#include <vector>

namespace media {

// A cover picture held for showing and saving (the CD page's viewer, "Folder.jpg" beside
// extracted tracks). Widget-free: decoding and JPEG writing go through Qt's image classes.
class CoverPicture {
public:
    // Every load first drops the held picture; a failed load leaves it empty.
    bool loadFromBytes(const unsigned char* data, std::size_t size);
    bool loadFromBytes(const std::vector<unsigned char>& bytes) {
        return loadFromBytes(bytes.data(), bytes.size());
    }
    bool loadFromFile(const std::string& path);
    void clear() { image_ = QImage(); }

    // Writes a JPEG `width` pixels wide with the height scaled to match (see thumbnailHeight);
    // a width of -1 keeps the picture's own size. The file appears whole or not at all.
    bool saveJpeg(const std::string& path, int width) const;

    bool isEmpty() const { return image_.isNull(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    const QImage& image() const { return image_; }

    // width / w * h in single precision, rounded half away from zero; 0 when w or h is 0.
    static int thumbnailHeight(int width, int w, int h);

private:
    QImage image_;
};

}  // namespace media
