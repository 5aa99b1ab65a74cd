// Pages of TIFF documents and decoded images as PDF pages.
#pragma once

#include <memory>

#include "imaging/image.h"
#include "imaging/tiffdocument.h"
#include "pdfwriter.h"

typedef struct tiff TIFF;

namespace kt::printer {

/// Adds pages of one document to a PdfWriter at their physical size (pixels over
/// the page's resolution; 72 dpi where the file gives none). A black-and-white
/// CCITT G4 page keeps its compressed data: each strip goes into the PDF as a
/// 1-bit /CCITTFaxDecode image, strips stacked from the top, so nothing is decoded
/// or re-encoded. A JPEG page (8-bit gray, YCbCr or RGB) keeps its JPEG data the
/// same way, each strip a /DCTDecode image with the page's JPEG tables. Every
/// other page is decoded and written losslessly (Flate).
class TiffPdfPages {
public:
    explicit TiffPdfPages(std::shared_ptr<const imaging::TiffDocument> document);
    ~TiffPdfPages();
    TiffPdfPages(const TiffPdfPages&) = delete;
    TiffPdfPages& operator=(const TiffPdfPages&) = delete;

    /// Adds page `index` (from 0). Throws imaging::ImagingError when the page
    /// cannot be read.
    void addPage(PdfWriter& pdf, int index);

    /// Adds a decoded image as a page of its own: 1-bit images as 1-bit, gray as
    /// 8-bit gray, colour-mapped and colour images as RGB, all Flate-compressed.
    static void addImage(PdfWriter& pdf, const imaging::Image& image);

private:
    bool addRawStrips(PdfWriter& pdf, int index);

    std::shared_ptr<const imaging::TiffDocument> m_document;
    TIFF* m_tif = nullptr;  // the file again, for its raw strips; null for documents in memory
};

}  // namespace kt::printer
