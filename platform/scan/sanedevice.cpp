// SANE devices.
//
// Contents:
//   runtime          - the private configuration folder, sane_init once, status mapping
//   options          - finding and setting options within their constraints
//   settings         - source, mode, resolution and scan area chosen from what the device offers
//   frames           - reading a sheet's frames and turning them into leptonica images
//   SaneDevice       - the ScanDevice: one sheet after another until the feeder is empty
#include <sane/sane.h>
#include <unistd.h>
#include <sane/saneopts.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <chrono>

#include "common/paths.h"
#include "scandevice.h"

namespace kt::scan {

namespace {

// --- runtime ---------------------------------------------------------------------------

constexpr const char* kSystemConfig = "/etc/sane.d";

// A test.conf for systems without SANE's own copy: the options the built-in
// scanners start with.
constexpr const char* kDefaultTestConf = "number_of_devices 2\nmode gray\nhand-scanner false\nthree-pass false\n"
                                         "three-pass-order rgb\nresolution_min 1.0\nresolution_max 1200.0\n"
                                         "resolution_quant 1.0\nfuzzy-parameters false\ntest-picture solid-black\n";

// A file that cannot be opened gives an empty string, the same as an empty file.
// prepareConfigFolder uses this to fall back when the system has no copy.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Replaces the file through a temporary one beside it, so that another process
/// starting SANE at the same moment reads the old text or the new, never half.
void writeIfChanged(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    // An unchanged file is left alone, so later starts normally write nothing.
    if (std::filesystem::exists(path, ec) && readText(path) == text) return;
    // The process id keeps two processes that start together from writing into the same temporary
    // file.
    const std::filesystem::path temp = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing before the rename brings out write errors such as a full disk while the old
        // file is still in place.
        if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

/// Writes the private configuration folder: dll.conf with `test` and every
/// backend the system enables, and a copy of the test backend's test.conf. The
/// system folder stays searched after ours (the trailing ":"), so the other
/// backends find their own configuration files.
std::string prepareConfigFolder() {
    const std::filesystem::path folder = dataRoot() / "sane.d";
    std::filesystem::create_directories(folder);
    std::string dll = "# Written by the Kt scan component: the built-in test scanners and the system's backends.\ntest\n";
    // A missing system dll.conf reads as empty text, so the loop adds nothing and only the test
    // backend is enabled.
    std::istringstream system(readText(std::filesystem::path(kSystemConfig) / "dll.conf"));
    for (std::string line; std::getline(system, line);) {
        const auto b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        // Blanks on both sides and a carriage return at the end are cut off: "  epson2 \r" becomes
        // "epson2".
        const std::string name = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
        // The test backend already stands at the top; copying it again would enter it twice.
        if (name != "test") dll += name + "\n";
    }
    writeIfChanged(folder / "dll.conf", dll);
    std::string testConf = readText(std::filesystem::path(kSystemConfig) / "test.conf");
    if (testConf.empty()) testConf = kDefaultTestConf;
    writeIfChanged(folder / "test.conf", testConf);
    return folder.string();
}

std::once_flag g_saneInit;
// Holds either a failure to prepare the folder or one from sane_init, told apart by the text at
// its start. It is written inside call_once and only read afterwards.
std::string g_saneInitError;

// Callers run this before they open or list devices. The start is attempted once per process: a
// failed sane_init is remembered and thrown again on each later call, whereas a failure of the
// private folder alone lets the caller go on.
void ensureSane() {
    std::call_once(g_saneInit, [] {
        try {
            std::string dirs = prepareConfigFolder() + ":";
            // A search path the user has set is kept behind our folder. The variable has to be in
            // place before sane_init, as that is when the list of backends is looked up.
            if (const char* own = std::getenv("SANE_CONFIG_DIR"); own && *own) dirs += own;
            ::setenv("SANE_CONFIG_DIR", dirs.c_str(), 1);
        } catch (const std::exception& e) {
            // Without the private folder SANE still offers the system's backends.
            g_saneInitError = e.what();
        }
        SANE_Int version = 0;
        const SANE_Status s = sane_init(&version, nullptr);
        // This replaces an earlier folder error, since a failed start matters more. The prefix
        // "sane_init" is what the test after call_once looks for, so the two must change together.
        if (s != SANE_STATUS_GOOD) g_saneInitError = std::string("sane_init: ") + sane_strstatus(s);
    });
    if (!g_saneInitError.empty() && g_saneInitError.rfind("sane_init", 0) == 0)
        throw ScanError(ScanStatus::NoDevice, "无法启动扫描仪接口 (" + g_saneInitError + ")");
}

// Several SANE codes share one result: a bad value and an unsupported operation both become
// InvalidSetting, and codes not named here end as IoError.
ScanStatus statusOf(SANE_Status s) {
    switch (s) {
    case SANE_STATUS_GOOD: return ScanStatus::Ok;
    case SANE_STATUS_CANCELLED: return ScanStatus::Cancelled;
    case SANE_STATUS_DEVICE_BUSY: return ScanStatus::Busy;
    case SANE_STATUS_JAMMED: return ScanStatus::Jammed;
    case SANE_STATUS_NO_DOCS: return ScanStatus::NoPaper;
    case SANE_STATUS_COVER_OPEN: return ScanStatus::CoverOpen;
    case SANE_STATUS_NO_MEM: return ScanStatus::NoMemory;
    case SANE_STATUS_ACCESS_DENIED: return ScanStatus::AccessDenied;
    case SANE_STATUS_INVAL:
    case SANE_STATUS_UNSUPPORTED: return ScanStatus::InvalidSetting;
    default: return ScanStatus::IoError;
    }
}

// The message joins the general text for the status with the device, the step that failed and
// SANE's own reason. The function does not return, so callers go on as if the status were good.
[[noreturn]] void fail(SANE_Status s, const std::string& device, const std::string& when) {
    throw ScanError(statusOf(s), statusText(statusOf(s)) + "（" + device + "，" + when + "：" + sane_strstatus(s) + "）");
}

bool containsNoCase(std::string_view text, std::string_view part) {
    // The casts to unsigned char are needed because tolower is undefined for negative char values,
    // which bytes outside ASCII can be.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// --- options ---------------------------------------------------------------------------

class Options {
public:
    // The handle is only borrowed; SaneDevice closes it. Options are looked up by name on each
    // call and not cached, because setting one option can switch others on or off.
    explicit Options(SANE_Handle h) : m_h(h) {}

    /// The option's index and descriptor, or -1 when the device has none (or it
    /// is inactive or read-only).
    int find(const char* name, const SANE_Option_Descriptor** out = nullptr) const {
        SANE_Int count = 0;
        // Option 0 holds the number of options, itself included, so the search starts at 1 and
        // stops before count.
        if (sane_control_option(m_h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_h, i);
            if (!d || !d->name || std::strcmp(d->name, name) != 0) continue;
            if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return -1;
            if (out) *out = d;
            return i;
        }
        return -1;
    }

    // Returns the allowed values of a text option, or an empty list when the option cannot be set
    // or is not limited to a list. The list ends with a null pointer.
    std::vector<std::string> strings(const char* name) const {
        const SANE_Option_Descriptor* d = nullptr;
        std::vector<std::string> list;
        if (find(name, &d) < 0 || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return list;
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) list.emplace_back(*s);
        return list;
    }

    bool setString(const char* name, const std::string& value) {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = find(name, &d);
        if (i < 0 || d->type != SANE_TYPE_STRING) return false;
        // A backend may read as many bytes as the descriptor's size says, so the buffer is at
        // least that long: "Gray" for an option of size 32 is sent as 32 bytes. The zero fill ends
        // the string.
        std::vector<char> buf(std::max<std::size_t>(static_cast<std::size_t>(d->size), value.size() + 1), 0);
        std::memcpy(buf.data(), value.data(), value.size());
        return sane_control_option(m_h, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }

    /// Sets a number option (integer or fixed) to the allowed value nearest to
    /// `value`; returns the value the device took, or nothing.
    std::optional<double> setNumber(const char* name, double value) {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = find(name, &d);
        // The size test lets only single numbers through; an option that holds a table of words
        // would be read past the one word passed below.
        if (i < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word))
            return std::nullopt;
        // Fixed options carry 16 fraction bits: 210.0 travels as 210 * 65536 = 13762560. The
        // conversion applies to the limits and the list values as well as to the result.
        const bool fixed = d->type == SANE_TYPE_FIXED;
        auto toDouble = [&](SANE_Word w) { return fixed ? SANE_UNFIX(w) : static_cast<double>(w); };
        if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
            const SANE_Range* r = d->constraint.range;
            value = std::clamp(value, toDouble(r->min), toDouble(r->max));
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const SANE_Word* list = d->constraint.word_list;
            double best = value, bestDist = INFINITY;
            // list[0] is the number of entries. With 100, 300 and 600 offered, a wish for 250 has
            // distances 150, 50 and 350 and picks 300. At equal distance the earlier entry stays,
            // so 200 picks 100.
            for (int k = 1; k <= list[0]; ++k) {
                if (std::abs(toDouble(list[k]) - value) < bestDist) {
                    bestDist = std::abs(toDouble(list[k]) - value);
                    best = toDouble(list[k]);
                }
            }
            value = best;
        }
        SANE_Word w = fixed ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
        if (sane_control_option(m_h, i, SANE_ACTION_SET_VALUE, &w, nullptr) != SANE_STATUS_GOOD) return std::nullopt;
        // The backend may round the value and write what it really uses back into w, so w is
        // returned, not the value asked for.
        return toDouble(w);
    }

    bool setBool(const char* name, SANE_Bool value) {
        const SANE_Option_Descriptor* d = nullptr;
        const int i = find(name, &d);
        if (i < 0 || d->type != SANE_TYPE_BOOL) return false;
        return sane_control_option(m_h, i, SANE_ACTION_SET_VALUE, &value, nullptr) == SANE_STATUS_GOOD;
    }

    /// The largest value a ranged option allows, in its own unit.
    std::optional<double> maximum(const char* name, SANE_Unit* unit = nullptr) const {
        const SANE_Option_Descriptor* d = nullptr;
        // Only an option with a range has a maximum here; one with a list or without limits gives
        // nothing, and chooseArea then leaves it alone.
        if (find(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_RANGE) return std::nullopt;
        if (unit) *unit = d->unit;
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(d->constraint.range->max)
                                          : static_cast<double>(d->constraint.range->max);
    }

    // Empty unless the integer option is limited to a list, so a bit depth given as a range counts
    // as not offered.
    std::vector<int> intList(const char* name) const {
        const SANE_Option_Descriptor* d = nullptr;
        std::vector<int> list;
        if (find(name, &d) < 0 || d->type != SANE_TYPE_INT || d->constraint_type != SANE_CONSTRAINT_WORD_LIST)
            return list;
        for (int k = 1; k <= d->constraint.word_list[0]; ++k) list.push_back(d->constraint.word_list[k]);
        return list;
    }

private:
    SANE_Handle m_h;
};

// --- settings --------------------------------------------------------------------------

enum class SourceKind { Flatbed, Feeder, Duplex, Other };

// Duplex has to be tested first: a name like "ADF Duplex" also contains "adf" and would otherwise
// count as a plain feeder.
SourceKind kindOf(const std::string& source) {
    if (containsNoCase(source, "duplex")) return SourceKind::Duplex;
    if (containsNoCase(source, "adf") || containsNoCase(source, "feeder") || containsNoCase(source, "automatic"))
        return SourceKind::Feeder;
    if (containsNoCase(source, "flatbed") || containsNoCase(source, "normal")) return SourceKind::Flatbed;
    return SourceKind::Other;
}

/// Chooses the source: the one asked for, else the nearest the device has
/// (duplex → feeder → flatbed). Returns whether sheets come from a feeder.
bool chooseSource(Options& o, PaperSource wanted) {
    const std::vector<std::string> sources = o.strings(SANE_NAME_SCAN_SOURCE);
    if (sources.empty()) return false;  // one source only: a flatbed as far as we know
    std::vector<SourceKind> order;
    switch (wanted) {
    case PaperSource::Flatbed: order = {SourceKind::Flatbed, SourceKind::Feeder, SourceKind::Duplex}; break;
    case PaperSource::Duplex: order = {SourceKind::Duplex, SourceKind::Feeder, SourceKind::Flatbed}; break;
    case PaperSource::Feeder:
    case PaperSource::Automatic: order = {SourceKind::Feeder, SourceKind::Duplex, SourceKind::Flatbed}; break;
    }
    // The outer loop runs over kinds, so our preference beats the device's order. Asked for duplex
    // with "Flatbed" and "ADF" offered, the first round finds nothing and the second sets "ADF"
    // and returns true. A name the device refuses is passed over.
    for (SourceKind k : order) {
        for (const std::string& s : sources) {
            if (kindOf(s) == k && o.setString(SANE_NAME_SCAN_SOURCE, s)) return k != SourceKind::Flatbed;
        }
    }
    // None of the known names could be set, so the device keeps its source; the first one listed
    // is taken to tell whether that is a feeder.
    return kindOf(sources.front()) == SourceKind::Feeder || kindOf(sources.front()) == SourceKind::Duplex;
}

void chooseMode(Options& o, ColorMode wanted) {
    const std::vector<std::string> modes = o.strings(SANE_NAME_SCAN_MODE);
    // The names are tried in the order given, each against all modes of the device. The first
    // match the device accepts ends the search; false means that the mode was not changed.
    auto pick = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            for (const std::string& m : modes)
                if (containsNoCase(m, n) && o.setString(SANE_NAME_SCAN_MODE, m)) return true;
        return false;
    };
    const std::vector<int> depths = o.intList(SANE_NAME_BIT_DEPTH);
    auto depth = [&](int d) {
        // A depth the device does not list is not sent, because setNumber would move it to the
        // nearest allowed one.
        if (std::find(depths.begin(), depths.end(), d) != depths.end()) o.setNumber(SANE_NAME_BIT_DEPTH, d);
    };
    switch (wanted) {
    case ColorMode::BlackWhite:
        if (pick({"lineart", "binary", "black", "monochrome"})) return;
        // Devices without a lineart mode may still scan gray at one bit.
        pick({"gray", "grey"});
        // One bit is preferred for black and white; with eight bits the sheet arrives as a gray
        // image.
        if (std::find(depths.begin(), depths.end(), 1) != depths.end()) depth(1);
        else depth(8);
        return;
    case ColorMode::Gray:
        pick({"gray", "grey"});
        depth(8);
        return;
    case ColorMode::Color:
        // A device without colour falls back to gray, and toImage then builds a gray sheet.
        if (!pick({"color", "colour", "rgb"})) pick({"gray", "grey"});
        depth(8);
        return;
    }
}

/// The whole bed up to A4 (210 × 297 mm).
void chooseArea(Options& o) {
    o.setNumber(SANE_NAME_SCAN_TL_X, 0);
    o.setNumber(SANE_NAME_SCAN_TL_Y, 0);
    for (auto [name, mm] : {std::pair{SANE_NAME_SCAN_BR_X, 210.0}, std::pair{SANE_NAME_SCAN_BR_Y, 297.0}}) {
        SANE_Unit unit = SANE_UNIT_MM;
        const std::optional<double> max = o.maximum(name, &unit);
        // Without a known maximum the device's own default for this edge stays.
        if (!max) continue;
        // The A4 limit is in millimetres and fits only that unit: a bed 216 mm wide is cut to 210,
        // while a maximum of 2550 pixels is used in full.
        o.setNumber(name, unit == SANE_UNIT_MM ? std::min(*max, mm) : *max);
    }
}

/// Options given by the user in KT_SANE_OPTIONS ("name=value;name=value"), set
/// after ours so that they win: a test picture, a backend's own switch, or the
/// test backend's failures (read-return-value=SANE_STATUS_JAMMED).
void applyUserOptions(Options& o, const std::string& device) {
    const char* env = std::getenv("KT_SANE_OPTIONS");
    if (!env || !*env) return;
    std::istringstream list(env);
    for (std::string item; std::getline(list, item, ';');) {
        const auto eq = item.find('=');
        if (item.empty()) continue;
        // An item without "=" is taken as a name with an empty value. Empty items, such as one
        // left by a doubled ";", are skipped.
        const std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        const SANE_Option_Descriptor* d = nullptr;
        // A name the device lacks, or one that is inactive in the mode just chosen, stops the
        // scan; the user learns that the setting had no effect.
        if (o.find(name.c_str(), &d) < 0)
            throw ScanError(ScanStatus::InvalidSetting, "扫描仪“" + device + "”没有可设置的选项“" + name + "”（KT_SANE_OPTIONS）");
        bool ok = false;
        if (d->type == SANE_TYPE_STRING) {
            ok = o.setString(name.c_str(), value);
        } else if (d->type == SANE_TYPE_BOOL) {
            // Any text other than "yes", "true" or "1" switches the option off and is not
            // reported.
            SANE_Bool b = (value == "yes" || value == "true" || value == "1") ? SANE_TRUE : SANE_FALSE;
            ok = o.setBool(name.c_str(), b);
        } else {
            char* end = nullptr;
            const double n = std::strtod(value.c_str(), &end);
            // The whole value has to be a number: "300dpi" stops at "d" and is refused, as is an
            // empty value. A number outside the option's limits is moved to the nearest allowed
            // one by setNumber.
            ok = end && *end == 0 && !value.empty() && o.setNumber(name.c_str(), n).has_value();
        }
        if (!ok)
            throw ScanError(ScanStatus::InvalidSetting,
                            "扫描仪“" + device + "”不接受选项 " + name + "=" + value + "（KT_SANE_OPTIONS）");
    }
}

// --- frames ----------------------------------------------------------------------------

struct Frame {
    SANE_Parameters params{};
    std::vector<std::uint8_t> bytes;
    // Counts the complete rows received and does not rely on the announced height, which may be
    // unknown before the scan. A cut-off last row is dropped: 1000 bytes at 300 per line give 3
    // lines.
    int lines() const {
        return params.bytes_per_line > 0 ? static_cast<int>(bytes.size() / static_cast<std::size_t>(params.bytes_per_line))
                                         : 0;
    }
};

/// One sample of a frame row, scaled to 8 bits.
inline std::uint8_t sample8(const std::uint8_t* row, int depth, int index) {
    switch (depth) {
    // The leftmost pixel is the highest bit: index 10 reads byte 1 with mask 0x20.
    case 1: return (row[index >> 3] & (0x80 >> (index & 7))) ? 0 : 255;  // SANE: a set bit is black
    case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);  // host byte order
        // Keeps the upper half of the sample, so 0xABCD becomes 0xAB.
        return static_cast<std::uint8_t>(v >> 8);
    }
    default: return row[index];
    }
}

/// A sheet from its frames: one gray or RGB frame, or the red, green and blue
/// frames of a three-pass device.
imaging::Image toImage(const std::vector<Frame>& frames, double dpi) {
    if (frames.empty()) throw ScanError(ScanStatus::IoError, "扫描仪没有送回图像");
    const Frame& first = frames.front();
    const int w = first.params.pixels_per_line;
    int h = first.lines();
    // The shortest frame sets the height, so that a colour pass which ended early is not read past
    // its end.
    for (const Frame& f : frames) h = std::min(h, f.lines());
    if (w <= 0 || h <= 0) throw ScanError(ScanStatus::IoError, "扫描仪送回的图像是空的");
    const int depth = first.params.depth;
    Pix* pix = nullptr;
    // Gray rows of one or eight bits can be copied whole. No inversion is needed at one bit, since
    // a set bit is black in SANE and in leptonica.
    if (first.params.format == SANE_FRAME_GRAY && (depth == 1 || depth == 8)) {
        // Rows go in as bytes, then into leptonica's word order.
        pix = pixCreate(w, h, depth);
        if (!pix) throw ScanError(ScanStatus::NoMemory, statusText(ScanStatus::NoMemory));
        const int wpl = pixGetWpl(pix);
        l_uint32* data = pixGetData(pix);
        // The two row lengths differ by padding. Ten gray pixels fill 3 words or 12 bytes in
        // leptonica; a device row of 10 bytes copies 10, one padded to 16 copies only 12 and does
        // not run into the next row.
        const std::size_t rowBytes = std::min<std::size_t>(static_cast<std::size_t>(wpl) * 4,
                                                           static_cast<std::size_t>(first.params.bytes_per_line));
        for (int y = 0; y < h; ++y)
            std::memcpy(data + static_cast<std::size_t>(y) * wpl,
                        first.bytes.data() + static_cast<std::size_t>(y) * first.params.bytes_per_line, rowBytes);
        // Leptonica keeps the leftmost pixel in the highest bits of each 32-bit word, so the
        // copied bytes are swapped on little-endian machines.
        pixEndianByteSwap(pix);
        // Clears the bits behind the last pixel, which may hold the device's padding and would
        // otherwise count as black.
        if (depth == 1) pixSetPadBits(pix, 0);
    } else if (first.params.format == SANE_FRAME_GRAY) {
        // Gray samples of other depths, such as 16 bits, are reduced to 8 bits one at a time.
        pix = pixCreate(w, h, 8);
        if (!pix) throw ScanError(ScanStatus::NoMemory, statusText(ScanStatus::NoMemory));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = first.bytes.data() + static_cast<std::size_t>(y) * first.params.bytes_per_line;
            l_uint32* line = pixGetData(pix) + static_cast<std::size_t>(y) * pixGetWpl(pix);
            for (int x = 0; x < w; ++x) SET_DATA_BYTE(line, x, sample8(row, depth, x));
        }
    } else {
        pix = pixCreate(w, h, 32);
        if (!pix) throw ScanError(ScanStatus::NoMemory, statusText(ScanStatus::NoMemory));
        // Packed frames hold red, green and blue side by side; otherwise each colour has its own
        // frame and all three must be there. They are found by format, so the order of the passes
        // does not matter.
        const bool packed = first.params.format == SANE_FRAME_RGB;
        auto channelFrame = [&](SANE_Frame f) -> const Frame* {
            for (const Frame& fr : frames)
                if (fr.params.format == f) return &fr;
            return nullptr;
        };
        const Frame* planes[3] = {channelFrame(SANE_FRAME_RED), channelFrame(SANE_FRAME_GREEN),
                                  channelFrame(SANE_FRAME_BLUE)};
        if (!packed && (!planes[0] || !planes[1] || !planes[2])) {
            // The raw pointer has no owner yet, so it has to be released before the throw.
            pixDestroy(&pix);
            throw ScanError(ScanStatus::IoError, "扫描仪送回的彩色图像不完整");
        }
        for (int y = 0; y < h; ++y) {
            l_uint32* line = pixGetData(pix) + static_cast<std::size_t>(y) * pixGetWpl(pix);
            std::uint8_t c[3];
            for (int x = 0; x < w; ++x) {
                for (int k = 0; k < 3; ++k) {
                    const Frame& f = packed ? first : *planes[k];
                    const std::uint8_t* row = f.bytes.data() + static_cast<std::size_t>(y) * f.params.bytes_per_line;
                    // In a packed row the green sample of pixel 2 is at 3 * 2 + 1 = 7; in a frame
                    // for one colour it is at 2.
                    c[k] = sample8(row, depth, packed ? 3 * x + k : x);
                    if (depth == 1) c[k] = 255 - c[k];  // in colour frames a set bit is full intensity
                }
                line[x] = (static_cast<l_uint32>(c[0]) << L_RED_SHIFT) | (static_cast<l_uint32>(c[1]) << L_GREEN_SHIFT) |
                          (static_cast<l_uint32>(c[2]) << L_BLUE_SHIFT);
            }
        }
    }
    // Leptonica stores whole numbers, so the resolution is rounded there, while the Image gets the
    // exact value.
    pixSetResolution(pix, static_cast<l_int32>(std::lround(dpi)), static_cast<l_int32>(std::lround(dpi)));
    return imaging::Image(pix, {dpi, dpi});
}

// --- SaneDevice ------------------------------------------------------------------------

class SaneDevice : public ScanDevice {
public:
    SaneDevice(std::string name, SANE_Handle h) : m_name(std::move(name)), m_h(h) {}
    // A batch that ended normally is still open here and is cancelled before the handle is closed.
    ~SaneDevice() override {
        endBatch(false);
        sane_close(m_h);
    }

    /// Ends the batch with sane_cancel. Backends built on SANE's thread helper (the
    /// test backend among them) cancel their reader thread asynchronously; cancelled
    /// while it is leaving, the thread deadlocks in the C library. After a failure
    /// the reader may be leaving just then, so it gets a moment first; after a
    /// finished batch it has long gone.
    void endBatch(bool failed) {
        // The flag is cleared first, so that a batch already ended after a failure is not
        // cancelled again by the destructor.
        if (!m_batchOpen) return;
        m_batchOpen = false;
        if (failed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sane_cancel(m_h);
    }

    std::string name() const override { return m_name; }

    void scan(const ScanSettings& settings, const ScanProgress& progress,
              const std::function<void(imaging::Image)>& sheetDone) override {
        // The source is chosen first because it can change which modes, resolutions and areas the
        // device offers; the user's options come last. An error up to this point needs no cancel,
        // as the batch is not open yet.
        Options o(m_h);
        const bool feeder = chooseSource(o, settings.source);
        chooseMode(o, settings.mode);
        // The value the device really took is used to mark the images; the requested one serves
        // only when the option cannot be set.
        const double dpi = o.setNumber(SANE_NAME_SCAN_RESOLUTION, settings.dpi).value_or(settings.dpi);
        chooseArea(o);
        applyUserOptions(o, m_name);
        // A failed batch is ended at once; a finished one when the device is
        // closed, after the document has been written.
        m_batchOpen = true;
        struct EndBatchOnFailure {
            SaneDevice& d;
            // The count at the start is compared with the count at the end, so the batch is
            // cancelled only when an exception leaves this scan. A normal return does nothing,
            // even if another exception was already under way when the scan began.
            int exceptions = std::uncaught_exceptions();
            ~EndBatchOnFailure() {
                if (std::uncaught_exceptions() > exceptions) d.endBatch(true);
            }
        } endOnFailure{*this};
        for (int sheet = 1;; ++sheet) {
            if (!progress(sheet, 0)) throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
            std::vector<Frame> frames;
            SANE_Status s = sane_start(m_h);
            // No paper before the first sheet is an error with status NoPaper; from the second
            // sheet on it is the normal end of the batch.
            if (s == SANE_STATUS_NO_DOCS && sheet > 1) return;  // the feeder is empty: done
            if (s != SANE_STATUS_GOOD) fail(s, m_name, "第 " + std::to_string(sheet) + " 页");
            // A sheet may consist of several frames, each with its own sane_start. A three-pass
            // device goes round three times and marks the last frame; others leave after one
            // round.
            for (;;) {
                Frame f;
                // Asked after sane_start, because before it the values are only an estimate.
                if ((s = sane_get_parameters(m_h, &f.params)) != SANE_STATUS_GOOD) fail(s, m_name, "图像参数");
                readFrame(f, sheet, progress);
                const bool last = f.params.last_frame;
                frames.push_back(std::move(f));
                if (last) break;
                if ((s = sane_start(m_h)) != SANE_STATUS_GOOD) fail(s, m_name, "第 " + std::to_string(sheet) + " 页");
            }
            sheetDone(toImage(frames, dpi));
            // Only a feeder can bring a new sheet. On a flatbed another round would scan the same
            // page again, so one sheet ends the scan even with allSheets set.
            if (!settings.allSheets || !feeder || sheet == settings.maxSheets) return;
        }
    }

private:
    void readFrame(Frame& f, int sheet, const ScanProgress& progress) {
        // Stays 0 when the device does not know the height in advance and reports no positive
        // number of lines.
        const std::size_t expected = f.params.lines > 0 && f.params.bytes_per_line > 0
                                         ? static_cast<std::size_t>(f.params.lines) * f.params.bytes_per_line
                                         : 0;
        f.bytes.reserve(expected);
        std::vector<SANE_Byte> buf(256 * 1024);
        for (;;) {
            SANE_Int got = 0;
            const SANE_Status s = sane_read(m_h, buf.data(), static_cast<SANE_Int>(buf.size()), &got);
            if (s == SANE_STATUS_EOF) break;
            if (s != SANE_STATUS_GOOD) fail(s, m_name, "读取第 " + std::to_string(sheet) + " 页");
            // A read may return fewer bytes than asked for, or none, so only the part filled in is
            // added.
            f.bytes.insert(f.bytes.end(), buf.data(), buf.data() + got);
            // With 1,000,000 bytes expected and 250,000 read this is 0.25. Without an expected
            // size the bar stays at one half.
            const double fraction = expected ? std::min(1.0, static_cast<double>(f.bytes.size()) / expected) : 0.5;
            // Cancel is noticed after each block read; the exception passes through scan, whose
            // guard then stops the device.
            if (!progress(sheet, fraction)) throw ScanError(ScanStatus::Cancelled, statusText(ScanStatus::Cancelled));
        }
    }

    std::string m_name;
    SANE_Handle m_h;
    // True from just before the first sane_start until endBatch; sane_cancel is called only in
    // that time.
    bool m_batchOpen = false;
};

}  // namespace

std::unique_ptr<ScanDevice> openSaneDevice(const std::string& name) {
    ensureSane();
    SANE_Handle h = nullptr;
    const SANE_Status s = sane_open(name.c_str(), &h);
    // From here the SaneDevice owns the handle and closes it in its destructor.
    if (s == SANE_STATUS_GOOD) return std::make_unique<SaneDevice>(name, h);
    // These two mean that the device exists but cannot be used now, so they keep their own status.
    // Anything else counts as not found, also codes that statusOf would report as a bad setting.
    if (s == SANE_STATUS_DEVICE_BUSY || s == SANE_STATUS_ACCESS_DENIED) fail(s, name, "打开");
    throw ScanError(ScanStatus::NoDevice, "找不到扫描仪“" + name + "”（" + sane_strstatus(s) + "）");
}

std::vector<DeviceEntry> listSaneDevices() {
    ensureSane();
    const SANE_Device** list = nullptr;
    std::vector<DeviceEntry> out;
    // SANE_FALSE asks for network devices as well as local ones. A failed query gives an empty
    // list, so the caller still has its feeders to offer.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
    for (; *list; ++list) {
        const SANE_Device* d = *list;
        // Missing texts are replaced by empty ones, because building a string from a null pointer
        // is undefined. The entries are copied since SANE owns the list and may replace it at the
        // next query.
        std::string description = std::string(d->vendor ? d->vendor : "") + " " + (d->model ? d->model : "");
        if (d->type && *d->type) description += " (" + std::string(d->type) + ")";
        out.push_back({d->name, description});
    }
    return out;
}

}  // namespace kt::scan
