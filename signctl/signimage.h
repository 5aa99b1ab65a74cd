// CSignImage: one seal, a picture placed at a rectangle of the surface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "signtime.h"
#include "signuser.h"

class QPainter;

namespace kt::signctl {

/// A seal. Coordinates are pixels in the frame fw x fh, the client size when the seal
/// was placed; the control draws seals at their stored rectangle without scaling.
/// The control's chosen seal picture is an object of the same class that only holds
/// a picture. The seal owns its picture; the signer record belongs to the control.
struct CSignImage {
    std::int32_t ownerId = 0;       // SealEntryID when placed, the row's ENTR_ID when read
    std::int32_t workItemId = 0;    // WorkItemID when placed, 99999 when read; never exported
    std::string authorName;
    std::string timeText = signTimeTextNow();
    const CSignUser* user = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 32;
    std::int32_t h = 32;
    std::int32_t fw = 0;
    std::int32_t fh = 0;
    std::int32_t typeCode = 0;      // 0 bmp, 1 ico, 2 gif, 3 jpg, 4 jpeg

    CSignImage();
    ~CSignImage();
    CSignImage(const CSignImage&) = delete;
    CSignImage& operator=(const CSignImage&) = delete;

    /// Loads the picture from a file (a Windows or POSIX path). Returns the file's
    /// length in bytes, or -1 when it cannot be opened (the old picture then stays).
    /// A file that opens but holds no readable picture leaves no picture.
    std::int64_t loadFromFile(const std::string& path);
    /// Replaces the picture by one read from `bytes`; bytes that are no picture
    /// leave no picture.
    void loadFromBytes(std::span<const std::uint8_t> bytes);
    /// The picture's own file form (BMP for bitmaps, ICO for icons, the bytes it was
    /// loaded from otherwise); empty without a picture.
    std::vector<std::uint8_t> saveToBytes() const;
    /// The picture's size in pixels, (0, 0) without a picture.
    int pixelWidth() const;
    int pixelHeight() const;
    bool hasPicture() const { return !m_picture.isNull(); }
    const kt::picture::Picture& picture() const { return m_picture; }
    /// Draws the whole picture stretched into `target`; nothing without a picture.
    void render(QPainter& painter, const QRect& target) const;
    /// Takes a copy of `source`'s picture (through its file form, as the original did).
    void copyPictureFrom(const CSignImage& source);

private:
    kt::picture::Picture m_picture;
};

}  // namespace kt::signctl
