// What the directory of one TIFF page says about it.
#pragma once

#include <cstdint>

namespace kt::imaging {

/// The kind of a page as the imaging controls report it (the image edit
/// control's image type). The numbers are the controls' own; 1 is black and white.
enum class PageType : int {
    BlackWhite = 1,
    Gray4 = 2,     ///< 2- or 4-bit gray
    Gray8 = 3,     ///< 8-bit gray (16-bit gray is shown as 8-bit)
    Palette4 = 4,  ///< 1-, 2- or 4-bit colour map
    Palette8 = 5,  ///< 8-bit colour map
    Rgb24 = 6,     ///< every other colour page
};

/// Resolution in dots per inch; 0 where the file gives none.
struct Resolution {
    double x = 0;
    double y = 0;
};

/// One page of a TIFF file, read from its directory without decoding pixels.
/// Tag values are libtiff's (TIFF 6.0) numbers.
struct PageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = 0;
    std::uint16_t compression = 1;
    std::uint16_t planarConfig = 1;
    bool tiled = false;
    std::uint32_t stripOrTileCount = 0;  ///< strips (or tiles) in the page's data
    std::uint64_t compressedBytes = 0;   ///< sum of the strip or tile byte counts
    Resolution dpi;                      ///< converted from the file's unit; 0 when absent
    std::uint16_t resolutionUnit = 2;    ///< as stored: 1 none, 2 inch, 3 centimetre
    PageType type = PageType::BlackWhite;
    /// Whether a copy of the untouched page can keep its compressed data. It
    /// cannot for old-style JPEG (libtiff does not write it) and for strips
    /// that are empty or, uncompressed, shorter than their rows; such pages
    /// are decoded and written anew.
    bool rawCopy = true;
    std::uint64_t directoryOffset = 0;   ///< where the page's directory starts in the file
};

}  // namespace kt::imaging
