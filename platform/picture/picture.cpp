/*
 * Recognises an image by its leading bytes, has the matching Qt reader decode it, and keeps the
 * pixels and the original bytes behind shared pointers. A file goes through loadPictureFile into
 * Picture::fromBytes, which fills in the picture after decoding has succeeded, so an early return
 * there hands back a null one. Drawing takes its pixels from image(), which makes the ARGB32 form
 * on first use and shares it among copies.
 */
#include "platform/picture/picture.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include "common/comerror.h"
#include "common/fileio.h"

namespace kt::picture {

/// The pixels as the reader decoded them, and their ARGB32 form once asked for.
struct Picture::Pixels {
    QImage decoded;
    // Copies of a picture share this struct and therefore the flag, so argb is written once for
    // them together.
    std::once_flag converted;
    QImage argb;
};

namespace {

// bytes() returns a reference, so a null picture needs a string that outlives the call.
const std::string& emptyBytes() {
    static const std::string empty;
    return empty;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    // The length test comes first because memcmp would read past the end of a shorter input.
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// The Qt reader plugin that decodes each format.
const char* qtFormat(PictureFormat f) {
    switch (f) {
    case PictureFormat::Bmp: return "bmp";
    case PictureFormat::Ico: return "ico";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Png: return "png";
    case PictureFormat::None: break;
    }
    return nullptr;
}

}  // namespace

PictureFormat sniffFormat(std::string_view b) {
    using namespace std::string_view_literals;
    if (startsWith(b, "BM"sv)) return PictureFormat::Bmp;
    // Icon and cursor directories: reserved 0, type 1 (icon) or 2 (cursor), count > 0.
    if (b.size() >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 && (b[4] != 0 || b[5] != 0)) {
        return PictureFormat::Ico;
    }
    if (startsWith(b, "GIF87a"sv) || startsWith(b, "GIF89a"sv)) return PictureFormat::Gif;
    if (startsWith(b, "\xFF\xD8\xFF"sv)) return PictureFormat::Jpeg;
    if (startsWith(b, "\x89PNG\r\n\x1A\n"sv)) return PictureFormat::Png;
    return PictureFormat::None;
}

Picture Picture::fromBytes(std::string bytes) {
    Picture p;
    const PictureFormat format = sniffFormat(bytes);
    const char* qt = qtFormat(format);
    if (!qt) return p;
    // The reader works on a view of our own bytes; nothing is copied twice.
    QByteArray view = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&view);
    if (!buffer.open(QIODevice::ReadOnly)) return p;
    QImageReader reader(&buffer, qt);
    // Holds the reader to the format the signature announced, so the content is not used to pick
    // another plugin.
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return p;
    p.m_size = image.size();
    p.m_pixels = std::make_shared<Pixels>();
    p.m_pixels->decoded = std::move(image);
    p.m_format = format;
    // The move comes last because the reader's buffer points into this string until decoding is
    // done.
    p.m_bytes = std::make_shared<const std::string>(std::move(bytes));
    return p;
}

Picture Picture::fromBytes(std::span<const std::uint8_t> bytes) {
    return fromBytes(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const std::string& Picture::bytes() const { return m_bytes ? *m_bytes : emptyBytes(); }

const QImage& Picture::image() const {
    static const QImage none;
    if (!m_pixels) return none;
    Pixels& p = *m_pixels;
    // Concurrent first calls wait here for a single conversion. Pixels already in ARGB32 are
    // shared by QImage rather than copied.
    std::call_once(p.converted, [&p] {
        p.argb = p.decoded.format() == QImage::Format_ARGB32 ? p.decoded : p.decoded.convertToFormat(QImage::Format_ARGB32);
    });
    return p.argb;
}

int Picture::pixelsToHimetric(int pixels, double dpi) {
    if (dpi <= 0) return 0;
    // An inch is 2540 units, so 100 pixels at 96 dpi are 2645.83, rounded to 2646.
    return static_cast<int>(std::lround(pixels * 2540.0 / dpi));
}

int Picture::himetricToPixels(int himetric, double dpi) {
    return static_cast<int>(std::lround(himetric * dpi / 2540.0));
}

QSize Picture::himetricSize(double dpiX, double dpiY) const {
    if (isNull()) return {0, 0};
    return {pixelsToHimetric(width(), dpiX), pixelsToHimetric(height(), dpiY)};
}

void Picture::render(QPainter& painter, const QRectF& target, Scaling scaling) const {
    if (isNull() || target.isEmpty()) return;
    painter.save();
    // Set either way, so that Nearest also turns off smoothing the caller had enabled; restore()
    // brings the caller's hint back.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaling == Scaling::Smooth);
    const QImage& img = image();
    painter.drawImage(target, img, QRectF(img.rect()));
    painter.restore();
}

void Picture::render(QImage& target, const QRect& rect, Scaling scaling) const {
    if (isNull() || target.isNull() || rect.isEmpty()) return;
    QPainter painter(&target);
    render(painter, QRectF(rect), scaling);
}

PictureFile loadPictureFile(const std::filesystem::path& path) {
    PictureFile result;
    // Only a regular file is a picture file: a folder or a device cannot be read whole.
    std::string bytes;
    try {
        bytes = kt::readWholeFile(path);
    } catch (const kt::ComError&) {
        // The length is still -1 here, which tells an unreadable file from a readable one that
        // holds no picture.
        return result;
    }
    // Taken before the move below, after which the string's size is unspecified.
    result.length = static_cast<std::int64_t>(bytes.size());
    result.picture = Picture::fromBytes(std::move(bytes));
    return result;
}

}  // namespace kt::picture
