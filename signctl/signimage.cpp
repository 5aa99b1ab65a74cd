/*
 * Keeps one picture per object: the loaders and copyPictureFrom replace m_picture as a whole, and
 * the size, saving and drawing methods only read it.
 */
#include "signimage.h"

#include <QPainter>

#include "common/comerror.h"
#include "common/paths.h"

namespace kt::signctl {

CSignImage::CSignImage() = default;
CSignImage::~CSignImage() = default;

std::int64_t CSignImage::loadFromFile(const std::string& path) {
    std::filesystem::path local;
    try {
        local = kt::mapPath(path);
    } catch (const kt::ComError&) {
        // A path that cannot be mapped is reported like a file that cannot be opened, so callers
        // need no exception handling for it.
        return -1;
    }
    kt::picture::PictureFile file = kt::picture::loadPictureFile(local);
    // Must come before the assignment, so that a failed load keeps the old picture.
    if (file.length < 0) return -1;
    m_picture = std::move(file.picture);
    return file.length;
}

void CSignImage::loadFromBytes(std::span<const std::uint8_t> bytes) { m_picture = kt::picture::Picture::fromBytes(bytes); }

std::vector<std::uint8_t> CSignImage::saveToBytes() const {
    const std::string& b = m_picture.bytes();
    return {b.begin(), b.end()};
}

int CSignImage::pixelWidth() const { return m_picture.width(); }
int CSignImage::pixelHeight() const { return m_picture.height(); }

void CSignImage::render(QPainter& painter, const QRect& target) const { m_picture.render(painter, QRectF(target)); }

void CSignImage::copyPictureFrom(const CSignImage& source) {
    // Through the file form, as the original copied pictures through a memory stream.
    m_picture = kt::picture::Picture::fromBytes(source.m_picture.bytes());
}

}  // namespace kt::signctl
