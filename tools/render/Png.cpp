/*
 * Copies a bitmap into a QImage and returns its PNG encoding, made in memory, throwing when Qt
 * cannot allocate or encode.
 */
#include "tools/render/Png.h"

#include <cstring>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace sm::render {

std::string EncodePng(const Bitmap& image) {
    QImage q(image.Width(), image.Height(), QImage::Format_RGB888);
    if (q.isNull()) throw std::runtime_error("cannot make a picture of that size");
    // QImage pads its rows to 4 bytes; the bitmap does not.
    const std::size_t ligne = std::size_t(image.Width()) * 3;
    // At width 50 a bitmap row is 150 bytes and a QImage row 152, so one single copy would skew
    // the picture.
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(q.scanLine(y), image.Data() + std::size_t(y) * ligne, ligne);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    if (!q.save(&tampon, "PNG")) throw std::runtime_error("cannot encode a PNG picture");
    return std::string(octets.constData(), std::size_t(octets.size()));
}

}  // namespace sm::render
