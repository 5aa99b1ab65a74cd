// Picture: the picture service seals and page images are held by.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

namespace kt::picture {

/// The kind of file a picture was read from, found from the bytes themselves.
enum class PictureFormat { None, Bmp, Ico, Gif, Jpeg, Png };

/// How render() fills a target of another size than the picture.
enum class Scaling {
    Nearest,  // pixel replication, as a bitmap stretched by the display does
    Smooth,   // bilinear filtering
};

/// A decoded picture together with the exact file bytes it came from.
///
/// A picture is a value: copies share the decoded pixels and the bytes. A default
/// constructed picture (and the result of a failed load) is null: its size is 0 × 0,
/// it saves no bytes and renders nothing.
class Picture {
public:
    Picture() = default;

    /// Reads a bmp, ico (or cur), gif, jpeg or png file held in `bytes`. Returns a
    /// null picture when the bytes are no picture of those kinds, are truncated or
    /// would decode to more pixels than Qt's allocation limit (128 MB) allows; it
    /// never throws for bad data. Of a file with several images (an icon with several
    /// sizes, an animated gif) the first image is taken.
    static Picture fromBytes(std::string bytes);
    static Picture fromBytes(std::span<const std::uint8_t> bytes);

    bool isNull() const { return !m_pixels; }
    PictureFormat format() const { return m_format; }

    /// Size in pixels; 0 × 0 for a null picture.
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    QSize pixelSize() const { return m_size; }

    /// Size in HIMETRIC units (0.01 mm) for a display of `dpiX` × `dpiY` pixels per
    /// inch, rounded to the nearest unit; 0 × 0 for a null picture.
    QSize himetricSize(double dpiX = 96.0, double dpiY = 96.0) const;
    /// Conversions between pixels and HIMETRIC units at `dpi`, rounded to nearest.
    static int pixelsToHimetric(int pixels, double dpi);
    static int himetricToPixels(int himetric, double dpi);

    /// The bytes the picture was loaded from, unchanged; empty for a null picture.
    /// Saving a picture to a stream writes exactly these bytes, so a copy made by
    /// saving and loading again is the same file.
    const std::string& bytes() const;

    /// The decoded pixels in QImage::Format_ARGB32 (0xAARRGGBB words, the layout of
    /// kt::forms::Image); a null image for a null picture. They are converted on the
    /// first call (once for every copy): a caller that reads the file's own bits
    /// (a scanned page handed to the OCR engine) never pays for the conversion.
    const QImage& image() const;

    /// Draws the whole picture upright, stretched into `target` (device coordinates
    /// of the painter). Transparent pixels of icons, gifs and pngs stay transparent.
    /// A null picture or an empty target draws nothing. The painter's state is kept.
    void render(QPainter& painter, const QRectF& target, Scaling scaling = Scaling::Nearest) const;
    /// The same onto an image (which must not be null and must be paintable, e.g.
    /// Format_ARGB32 or Format_RGB32).
    void render(QImage& target, const QRect& rect, Scaling scaling = Scaling::Nearest) const;

private:
    std::shared_ptr<const std::string> m_bytes;
    struct Pixels;
    std::shared_ptr<Pixels> m_pixels;  // null for a null picture
    QSize m_size{0, 0};
    PictureFormat m_format = PictureFormat::None;
};

/// The result of loading a picture file.
struct PictureFile {
    /// The file's length in bytes, or -1 when the file could not be opened or read.
    std::int64_t length = -1;
    /// The picture; null when the file could not be read or holds no picture.
    Picture picture;
};

/// Reads a picture file whole and loads the picture from its bytes. `path` is a
/// local path (callers map Windows paths with kt::mapPath first). Never throws.
PictureFile loadPictureFile(const std::filesystem::path& path);

/// The format the first bytes of a file announce, or None.
PictureFormat sniffFormat(std::string_view bytes);

}  // namespace kt::picture
