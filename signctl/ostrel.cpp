// Ostrel.
//
// Contents:
//   member table        - _DOstrel with its fixed dispatch ids, _DOstrelEvents
//   properties          - setters that mark the control modified, ownership changes
//   loading             - Signs, SetSignsRst, SignsXML, SignXmlNode, SealXmlNode
//   methods             - SaveSigns, saveAsFileBmp, ClearAll, AboutBox, GetSeal
//   surface             - painting, the zoom window
//   saved state         - extent, Appearance, BorderStyle
#include "ostrel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <QPainter>

#include "aboutbox.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "common/server.h"
#include "guids.h"
#include "latebound.h"
#include "numbers.h"
#include "ostrelproppage.h"
#include "platform/ado/guids.h"
#include "platform/forms/application.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/painter.h"
#include "platform/forms/usercontrol.h"
#include "signpainter.h"
#include "signrows.h"
#include "signstream.h"
#include "signxml.h"
#include "signzoom.h"

namespace kt::signctl {

namespace {

using kt::Args;
using kt::Variant;

// Signs and SignsXML take a value but keep nothing to give back, and SaveSignsXml has no result of
// its own; all three answer with this null object instead of failing the call.
Variant nullDispatch() { return Variant(nullptr); }

}  // namespace

// The table is a function-local static, built on the first call and shared by every instance. Each
// lambda converts between the host's Variant and the typed member. Clients bind to the numbers as
// well as to the names, so an existing id must keep its meaning. Colours travel as signed 32-bit
// values and are cast back, which keeps their bits: 0xFFFFFF is passed as 16777215. Assigning to
// SignXmlNode or SealXmlNode ignores the value and only marks the control modified.
const kt::TypeInfo& Ostrel::info() {
    static const kt::TypeInfo t =
        kt::Members<Ostrel>("_DOstrel", kIidDOstrel)
            .help("Dispatch interface for Ostrel Control")
            .prop("ForeColor", 1, kt::VT_I4, [](Ostrel& s) { return Variant(std::int32_t(s.foreColor())); },
                  [](Ostrel& s, Variant& v) { s.setForeColor(std::uint32_t(v.i4())); })
            .prop("BackColor", 2, kt::VT_I4, [](Ostrel& s) { return Variant(std::int32_t(s.backColor())); },
                  [](Ostrel& s, Variant& v) { s.setBackColor(std::uint32_t(v.i4())); })
            .prop("Signs", 3, kt::VT_DISPATCH, [](Ostrel&) { return nullDispatch(); },
                  [](Ostrel& s, Variant& v) { s.putSigns(v); })
            .prop("EntryID", 4, kt::VT_I4, [](Ostrel& s) { return Variant(s.entryId()); },
                  [](Ostrel& s, Variant& v) { s.setEntryId(v.i4()); })
            .prop("Locked", 5, kt::VT_BOOL, [](Ostrel& s) { return Variant(s.locked()); },
                  [](Ostrel& s, Variant& v) { s.setLocked(v.boolValue()); })
            .prop("IsDesignRun", 6, kt::VT_BOOL, [](Ostrel& s) { return Variant(s.isDesignRun()); },
                  [](Ostrel& s, Variant& v) { s.setIsDesignRun(v.boolValue()); })
            .prop("PenWidth", 7, kt::VT_I4, [](Ostrel& s) { return Variant(s.penWidth()); },
                  [](Ostrel& s, Variant& v) { s.setPenWidth(v.i4()); })
            .prop("SignsXML", 8, kt::VT_DISPATCH, [](Ostrel&) { return nullDispatch(); },
                  [](Ostrel& s, Variant& v) { s.putSignsXml(v); })
            .prop("BJava", 9, kt::VT_BOOL, [](Ostrel& s) { return Variant(s.bJava()); },
                  [](Ostrel& s, Variant& v) { s.setBJava(v.boolValue()); })
            .prop("SignXmlNode", 10, kt::VT_DISPATCH, [](Ostrel& s) { return Variant(s.signXmlNode()); },
                  [](Ostrel& s, Variant&) { s.setModified(true); })
            .prop("SealEntryID", 11, kt::VT_I4, [](Ostrel& s) { return Variant(s.sealEntryId()); },
                  [](Ostrel& s, Variant& v) { s.setSealEntryId(v.i4()); })
            .prop("SealXmlNode", 12, kt::VT_DISPATCH, [](Ostrel& s) { return Variant(s.sealXmlNode()); },
                  [](Ostrel& s, Variant&) { s.setModified(true); })
            .prop("bSeal", 13, kt::VT_BOOL, [](Ostrel& s) { return Variant(s.bSeal()); },
                  [](Ostrel& s, Variant& v) { s.setBSeal(v.boolValue()); })
            .prop("WorkItemID", 14, kt::VT_I4, [](Ostrel& s) { return Variant(s.workItemId()); },
                  [](Ostrel& s, Variant& v) { s.setWorkItemId(v.i4()); })
            .prop("author", 15, kt::VT_BSTR, [](Ostrel& s) { return Variant(s.author()); },
                  [](Ostrel& s, Variant& v) { s.setAuthor(v.bstr().utf8()); })
            .prop("authorname", 16, kt::VT_BSTR, [](Ostrel& s) { return Variant(s.authorName()); },
                  [](Ostrel& s, Variant& v) { s.setAuthorName(v.bstr().utf8()); })
            .method("SaveSigns", 17, {}, kt::VT_VARIANT, [](Ostrel& s, Args) { return s.SaveSigns(); })
            .method("SetSignsRst", 18, {kt::ref("rs", kt::VT_VARIANT)}, kt::VT_BOOL,
                    [](Ostrel& s, Args a) { return Variant(s.SetSignsRst(a[0])); })
            .hidden()
            .method("SaveSignsXml", 19, {}, kt::VT_DISPATCH, [](Ostrel&, Args) { return nullDispatch(); })
            .method("saveAsFileBmp", 20, {kt::in("strFn", kt::VT_BSTR)}, kt::VT_I4,
                    [](Ostrel& s, Args a) { return Variant(s.saveAsFileBmp(a[0].bstr().utf8())); })
            .sub("ClearAll", 21, {}, [](Ostrel& s, Args) { s.ClearAll(); })
            .prop("Appearance", -520, kt::VT_I2, [](Ostrel& s) { return Variant(s.appearance()); },
                  [](Ostrel& s, Variant& v) { s.setAppearance(v.i2()); })
            .prop("BorderStyle", -504, kt::VT_I2, [](Ostrel& s) { return Variant(s.borderStyle()); },
                  [](Ostrel& s, Variant& v) { s.setBorderStyle(v.i2()); })
            .sub("AboutBox", kt::DISPID_ABOUTBOX, {}, [](Ostrel& s, Args) { s.AboutBox(); })
            .events("_DOstrelEvents", kIidDOstrelEvents,
                    {{"GetSeal", kDispGetSeal, {kt::ref("strFn", kt::VT_VARIANT)}}, {"OnChange", kDispOnChange, {}}})
            .build();
    return t;
}

namespace {

/// Each control's surface gets its own name, as the instances of a control on a form
/// are named Ostrel1, Ostrel2, ..., so that a host can place several on one form.
std::string nextSurfaceName() {
    // The counter only grows, so a name is not given out again after its control is gone; the
    // first control gets Ostrel1.
    static int count = 0;
    return "Ostrel" + std::to_string(++count);
}

}  // namespace

// The signing surface works directly on this object's store, pen tools and form surface and calls
// back through SurfaceOwner. m_sign is therefore declared last in the class: it is destroyed
// first, while everything it was given still exists. Moving it above those members would break
// that.
Ostrel::Ostrel() : m_surface(kt::forms::UserControl::create(nextSurfaceName(), kt::forms::ScaleMode::Pixels)) {
    m_surface->setLibraryName("KtOstrel");
    m_surface->setBackColor(m_backColor);
    // SurfaceOwner is a private base, so the conversion from Ostrel is allowed here but not inside
    // make_unique. Naming the reference first does the conversion where it is accessible.
    SurfaceOwner& owner = *this;
    m_sign = std::make_unique<SignSurface>(SurfaceKind::Control, *m_surface, m_store, m_tools, owner);
    m_sign->updateCursor();
}

Ostrel::~Ostrel() = default;

// --- properties ----------------------------------------------------------------

void Ostrel::setForeColor(std::uint32_t c) { storeProperty(m_tools.color, c); }

// The colour is held twice: render() draws with m_backColor, while the form surface has its own
// copy. Both must change together.
void Ostrel::setBackColor(std::uint32_t c) {
    storeProperty(m_backColor, c);
    m_surface->setBackColor(c);
    repaint();
}

// The strokes must move before the new id is stored, because m_entryId still names the old owner.
// Going from 5 to 9, the strokes of 5 become those of 9; with the steps swapped the call would be
// from 9 to 9 and the strokes would stay with 5. Strokes held under the initial -1 pass to the
// first id that is set.
void Ostrel::setEntryId(std::int32_t id) {
    m_store.reassignLines(m_entryId, id);
    storeProperty(m_entryId, id);
}

// Locking hides the toolbar at once; unlocking only clears the flag and does not bring the toolbar
// back here.
void Ostrel::setLocked(bool v) {
    storeProperty(m_locked, v);
    if (v) m_sign->hideToolBar();
}
void Ostrel::setIsDesignRun(bool v) { storeProperty(m_isDesignRun, v); }
void Ostrel::setPenWidth(std::int32_t w) { storeProperty(m_tools.width, w); }
void Ostrel::setBJava(bool v) { storeProperty(m_bJava, v); }

// Same order as setEntryId, for seals. The initial owner is -2 and not -1, so seals and strokes
// start out under different ids.
void Ostrel::setSealEntryId(std::int32_t id) {
    m_store.reassignSeals(m_sealEntryId, id);
    storeProperty(m_sealEntryId, id);
}

void Ostrel::setBSeal(bool v) { storeProperty(m_bSeal, v); }
void Ostrel::setWorkItemId(std::int32_t id) { storeProperty(m_workItemId, id); }
void Ostrel::setAuthor(std::string v) { storeProperty(m_author, std::move(v)); }
void Ostrel::setAuthorName(std::string v) { storeProperty(m_authorName, std::move(v)); }

// The check comes before the store, so a rejected value leaves the property, the modified flag and
// the picture as they were.
void Ostrel::setAppearance(std::int16_t v) {
    if (v != 0 && v != 1) kt::raiseVb(kt::vberr::InvalidPropertyValue, {}, "Ostrel");
    storeProperty(m_appearance, v);
    repaint();
}

void Ostrel::setBorderStyle(std::int16_t v) {
    if (v != 0 && v != 1) kt::raiseVb(kt::vberr::InvalidPropertyValue, {}, "Ostrel");
    storeProperty(m_borderStyle, v);
    repaint();
}

// --- loading -------------------------------------------------------------------

bool Ostrel::loadRows(kt::Dispatch& rs) {
    // The repaint sits in a destructor so that it runs on a normal return and also when the loader
    // throws. Whatever was added before a failure is then shown, and the exception still reaches
    // the caller.
    struct Repaint {
        Ostrel& self;
        ~Repaint() { self.repaint(); }
    } repaintAfter{*this};
    // The display name goes along with the store because a row owned by EntryID can replace it.
    return loadSignRows(rs, RowLoadTarget{m_store, m_entryId, m_displayName, clientWidth(), clientHeight()});
}

void Ostrel::putSigns(const Variant& value) {
    kt::Ref<kt::Dispatch> rs = objectOf(value);
    // Only a recordset has rows: the object is asked for the recordset interface in
    // its ADO 2.1 form, as the original asked; anything else loads nothing.
    if (!rs || !rs->queryInterface(kt::ado::kIidRecordset21)) return;
    try {
        loadRows(*rs);
    } catch (const kt::ComError& e) {
        message(e.description, kt::forms::MsgBoxStyle::OkOnly, "错误");
    }
    // Also reached after a reported failure, since rows may have been added before it. SetSignsRst
    // differs: it marks the control only when rows were loaded.
    m_modified = true;
}

bool Ostrel::SetSignsRst(const Variant& value) {
    // The previous recordset is released before the new value is looked at, so passing something
    // that is no object leaves none kept.
    m_keptRecordset = nullptr;
    kt::Ref<kt::Dispatch> rs = objectOf(value);
    if (!rs) return false;
    // Kept before loading, so the recordset stays held even when the load fails or finds no rows.
    // Unlike putSigns, no recordset interface is asked for first.
    m_keptRecordset = rs;
    bool loaded = false;
    try {
        loaded = loadRows(*rs);
    } catch (const kt::ComError&) {
        // A failure is told only through the return value; no message box is shown on this path.
        loaded = false;
    }
    if (loaded) m_modified = true;
    return loaded;
}

// The XML is first turned into rows of a temporary recordset, then goes through the same loader as
// Signs, so both sources follow one set of rules. A value that is not an XML element is ignored
// without a message and leaves the modified flag alone.
void Ostrel::putSignsXml(const Variant& value) {
    kt::Ref<kt::Dispatch> element = objectOf(value);
    if (!element || !isXmlElement(*element)) return;
    kt::Ref<kt::Dispatch> rs;
    try {
        rs = kt::createObject("ADODB.Recordset");
    } catch (const kt::ComError&) {
        message("没有安装相应的ADO驱动", kt::forms::MsgBoxStyle::OkOnly);
        // Nothing has been loaded at this point, so the control is not marked modified.
        return;
    }
    try {
        fillSignItemRows(*rs, *element);
        loadRows(*rs);
    } catch (const kt::ComError& e) {
        message(e.description, kt::forms::MsgBoxStyle::OkOnly, "错误");
    }
    m_modified = true;
}

// Adds to the strokes already held, scaled to the current client size. It neither sets the
// modified flag nor fires OnChange.
void Ostrel::loadDrawing(std::span<const std::uint8_t> bytes, bool isText, std::int32_t ownerId, const CSignUser* user) {
    appendDrawing(m_store, bytes, isText, ownerId, user, clientWidth(), clientHeight());
    repaint();
}

// The callback shows a service error in a message box, so reading the property does not fail in
// the host's code. Only strokes owned by EntryID are written; seals come from sealXmlNode.
kt::Ref<kt::Dispatch> Ostrel::signXmlNode() {
    return writeCurves(m_store, m_entryId, [this](const kt::ComError& e) { message(e.description, 0); });
}

kt::Ref<kt::Dispatch> Ostrel::sealXmlNode() {
    return writeSeals(m_store, m_sealEntryId, [this](const kt::ComError& e) { message(e.description, 0); });
}

// --- methods -------------------------------------------------------------------

Variant Ostrel::SaveSigns() {
    // A locked control answers with an Empty variant, not an empty byte array, so a caller must
    // check the type before using the result as bytes.
    if (m_locked) return Variant();
    return Variant::bytes(writeSignStream(m_store, m_entryId, screenBitsPerPixel()));
}

std::int32_t Ostrel::saveAsFileBmp(const std::string& path) {
    // The file is always written on white, whatever BackColor says.
    const QImage image = renderSigns(m_store, clientWidth(), clientHeight(), 0xFFFFFF);
    // A 16-bit screen is lowered to 8 before encoding; other depths are passed on as they are, so
    // 24 stays 24.
    int bits = screenBitsPerPixel();
    if (bits == 16) bits = 8;
    const std::vector<std::uint8_t> bytes = screenBitmapFile(image, bits);
    // No bytes means that the image has no size or the depth cannot be encoded. Returning here
    // keeps an existing file from being replaced by an empty one.
    if (bytes.empty()) return 0;
    try {
        kt::writeFileAtomic(kt::mapPath(path),
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const kt::ComError&) {
        return 0;
    }
    return 1;
}

// The store is emptied before OnChange fires, so a handler that reads the signature back sees it
// already cleared.
void Ostrel::ClearAll() {
    m_store.clearStrokesAndSeals();
    changed();
    repaint();
}

void Ostrel::AboutBox() { showAboutBox(m_surface.get()); }

void Ostrel::showProperties() { COstrelPropPage::showFrame(m_surface.get()); }

std::string Ostrel::askHostForSealFile() {
    constexpr std::size_t kSealPathChars = 300;
    // The host writes its answer through a reference to this local variant, so it must stay alive
    // until fire() returns.
    kt::Variant answer(kt::BStr::fromUtf16(std::u16string(kSealPathChars, u'\0')));
    kt::Variant args[1] = {kt::Variant::byRef(&answer)};
    fire(kDispGetSeal, kt::Args(args));
    std::u16string text;
    try {
        // The host may replace the string with a value of another type; that value is converted to
        // text if it can be.
        text = answer.isString() ? answer.bstr().utf16() : kt::utf8ToUtf16(answer.toUtf8());
    } catch (const kt::ComError&) {
        return {};  // an object or an array is no path
    }
    // Cuts at the first NUL. With "a.bmp" at the start of the 300 characters, find gives 5 and
    // five characters remain; an untouched buffer gives 0 and so an empty text. Without any NUL,
    // find returns npos, the largest value, and min keeps the whole length.
    text.resize(std::min(text.size(), text.find(u'\0')));
    // Only these six ASCII characters count as blank; a full-width space, for example, stays part
    // of the path.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
    // The text kept is the half-open range from b to e. For text that is all blank, b reaches e in
    // the first loop, the second does not run, and the result is empty.
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return kt::utf16ToUtf8(text.substr(b, e - b));
}

// --- surface -------------------------------------------------------------------

int Ostrel::screenBitsPerPixel() { return kt::forms::app().screenInfo().bitsPerPixel; }

// Uses the control's own BackColor, whereas saveAsFileBmp draws the same store on white.
QImage Ostrel::render() const { return renderSigns(m_store, m_sign->width(), m_sign->height(), m_backColor); }

void Ostrel::repaint() { m_sign->repaint(); }

// The inner block ends the dialog's life before windowReturned() runs, so the control resumes only
// after the zoom window object is gone. The dialog shares the store and the pen tools with the
// control, so strokes need no copying back.
void Ostrel::openZoom() {
    {
        SurfaceOwner& owner = *this;
        CSignZoomDlg dlg(owner, *m_surface, m_store, m_tools, clientWidth(), clientHeight());
        dlg.run();
    }
    m_sign->windowReturned();
}

void Ostrel::surfaceDoubleClicked() {
    // The window opens once the double click has been handled, so that the press
    // that made it no longer holds the mouse for the control.
    kt::Ref<Ostrel> self(this);
    // The lambda holds a counted reference, so the control survives until the posted call runs
    // even if the host releases it in between. Capturing the bare pointer would not ensure that.
    kt::forms::app().post([self] { self->openZoom(); });
}

void Ostrel::changed() { fire(kDispOnChange); }

int Ostrel::message(const std::string& text, int style, const std::string& caption) {
    // An empty caption is passed on as no caption at all, which leaves the title to msgBox.
    std::optional<std::string> c;
    if (!caption.empty()) c = caption;
    return kt::forms::msgBox(m_surface.get(), text, style, c);
}

// --- saved state -----------------------------------------------------------------

namespace {
// HIMETRIC is a hundredth of a millimetre, 2540 to the inch; a twip is 1/1440 inch. The form
// surface measures in twips, the saved extent in HIMETRIC.
constexpr double kHimetricPerInch = 2540.0;
constexpr double kTwipsPerInch = 1440.0;
}  // namespace

// Writes one key=value pair per line, the form loadState splits again. Extents are rounded to
// whole units: a width of 1440 twips is saved as 2540, and 3000 twips, 5291.67 exactly, as 5292.
// Pen, ids and strokes are not part of this state.
std::string Ostrel::saveState() const {
    const kt::forms::RectF b = m_surface->boundsTwips();
    std::ostringstream out;
    out << "_Version=65536\n"
        << "_ExtentX=" << std::lround(b.width * kHimetricPerInch / kTwipsPerInch) << "\n"
        << "_ExtentY=" << std::lround(b.height * kHimetricPerInch / kTwipsPerInch) << "\n"
        << "Appearance=" << m_appearance << "\n"
        << "BorderStyle=" << m_borderStyle << "\n";
    return out.str();
}

// Starts from the current bounds, so a missing extent keeps its present value and the position
// does not change. Appearance and BorderStyle are written straight to their fields: restoring does
// not mark the control modified, and a value out of range is skipped where the setters would raise
// an error.
void Ostrel::loadState(std::string_view state) {
    kt::forms::RectF b = m_surface->boundsTwips();
    std::istringstream in{std::string(state)};
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Lines without "=" are passed over; when a key occurs twice, the last valid value wins.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        char* end = nullptr;
        // Reading stops at the first character that is no digit, so a carriage return left at the
        // line's end does no harm: "1\r" reads as 1.
        const long v = std::strtol(value.c_str(), &end, 10);
        // An end pointer still at the start means no number was read; without this test such a
        // value would count as 0.
        if (end == value.c_str()) continue;
        // The inverse of saveState: 2540 gives 1440 twips again, while 5292 gives about 3000.19,
        // so an extent can differ by a fraction of a twip after a round trip. Negative extents are
        // ignored. _Version matches no branch and has no effect.
        if (key == "_ExtentX" && v >= 0) b.width = float(v * kTwipsPerInch / kHimetricPerInch);
        else if (key == "_ExtentY" && v >= 0) b.height = float(v * kTwipsPerInch / kHimetricPerInch);
        else if (key == "Appearance" && (v == 0 || v == 1)) m_appearance = std::int16_t(v);
        else if (key == "BorderStyle" && (v == 0 || v == 1)) m_borderStyle = std::int16_t(v);
    }
    // Applied once after all lines are read, so width and height change together.
    m_surface->setBoundsTwips(b);
}

}  // namespace kt::signctl
