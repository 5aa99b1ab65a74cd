// Reading the text of one picture with the pooled engines.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Pix;

namespace kt::jocr {

/// How the picture is laid out.
enum class Layout {
    Block,  ///< one block of text, as an area cut from a page (the field paths)
    Page,   ///< a whole page: columns, paragraphs and blocks found automatically
};

/// A rectangle of the picture in pixels.
struct Region {
    int left = 0, top = 0, width = 0, height = 0;
};

/// What was read: the text lines in reading order (empty lines between blocks
/// dropped), the engine's mean confidence (0 … 100), and where the engine found
/// lines of text, in pixels of the whole picture (for showing them marked).
struct PageText {
    std::vector<std::string> lines;
    int confidence = 0;
    std::vector<Region> lineBoxes;
};

struct ReadOptions {
    std::string languages;        ///< as for EnginePool::acquire
    unsigned threads = 1;         ///< engines used at once for a Page
    /// Called on the calling thread every few milliseconds while the workers read,
    /// so a user interface keeps painting; may be empty.
    std::function<void()> whileWaiting;
};

/// Reads `region` of `pix` (1, 8 or 32 bits per pixel). A Page is cut into
/// horizontal bands at rows without ink, and the bands are laid out and read on up
/// to `threads` pooled engines at once, each with the engine's automatic page
/// segmentation; the lines come back in the order of the page. A Block is read in
/// one piece as a single block of text.
///
/// Throws ComError: Unreadable with a Chinese description when the region holds no
/// ink, or when nothing legible is found in it (noise); EngineMissing from the pool.
PageText readText(const Pix* pix, Region region, Layout layout, const ReadOptions& options);

/// The text of a line after the engine: spaces it put between two Chinese
/// characters (or Chinese punctuation) are removed, since Chinese has none; other
/// spaces stay. Exposed for the tests.
std::string tidyLine(std::string_view line);

/// Band boundaries (top rows, then the height as the last entry) for a page whose
/// rows hold `inkPerRow` pixels of ink (rules not counted): cuts lie in the middle
/// of blank runs of at least `minGap` rows between stretches of ink, never next to
/// a thin stretch or a short line (less than a third of the ink per row of the
/// page's typical line); where the gap holds a rule (`ruled` rows: a table), only
/// between groups of three rows or more. At most `bands` bands come out, of
/// roughly equal ink height. Empty when the page holds no ink. Exposed for the
/// tests.
std::vector<int> bandCuts(const std::vector<int>& inkPerRow, int minGap, unsigned bands,
                          const std::vector<bool>& ruled = {});

}  // namespace kt::jocr
