// Ostrel: the signature and seal control of KtOstrel.ocx.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"
#include "signstore.h"
#include "signsurface.h"
#include "signtooltip.h"

namespace kt::forms {
class Painter;
class UserControl;
struct MouseEvent;
}  // namespace kt::forms

namespace kt::signctl {

/// The control object: `_DOstrel` with its fixed dispatch ids, the events of
/// `_DOstrelEvents`, and a pixel-measured user-control surface a host places in its
/// form (forms::ControlSurface). It holds the strokes, seals and signer records of
/// every signer (store()); the current signer's work is what EntryID and SealEntryID
/// own. Loading (Signs, SetSignsRst, SignsXML) adds to what is held and never fires
/// OnChange; errors of the XML and recordset services are reported in message boxes
/// of the control and never reach the host as a failure of its call. A person signs
/// on the surface (SignSurface): pen, eraser, seals, the floating toolbar, and the
/// zoom window opened by a double click; Locked makes all of it read-only.
class Ostrel : public kt::Dispatch, public kt::forms::ControlSurface, private SurfaceOwner {
public:
    static constexpr DispId kDispOnChange = 2;
    static constexpr DispId kDispGetSeal = 1;

    Ostrel();
    ~Ostrel() override;

    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }

    // --- properties ------------------------------------------------------------
    std::uint32_t foreColor() const { return m_tools.color; }
    void setForeColor(std::uint32_t c);
    std::uint32_t backColor() const override { return m_backColor; }
    void setBackColor(std::uint32_t c);
    /// Loads the signature rows of a recordset (Signs = rs); other objects load nothing.
    void putSigns(const kt::Variant& value);
    std::int32_t entryId() const override { return m_entryId; }
    /// Gives the strokes of the old id to the new one, then stores it.
    void setEntryId(std::int32_t id);
    bool locked() const override { return m_locked; }
    /// Locked also hides the toolbar, so that nothing can change the signature.
    void setLocked(bool v);
    bool isDesignRun() const { return m_isDesignRun; }
    void setIsDesignRun(bool v);
    std::int32_t penWidth() const { return m_tools.width; }
    void setPenWidth(std::int32_t w);
    /// Loads every sign_item of an XML element (SignsXML = element).
    void putSignsXml(const kt::Variant& value);
    bool bJava() const override { return m_bJava; }
    void setBJava(bool v);
    /// A new s_sign_content element with the strokes owned by EntryID; null when
    /// the XML service cannot be created.
    kt::Ref<kt::Dispatch> signXmlNode();
    std::int32_t sealEntryId() const override { return m_sealEntryId; }
    /// Gives the seals of the old id to the new one, then stores it.
    void setSealEntryId(std::int32_t id);
    /// A new s_sign_content element with the seals owned by SealEntryID.
    kt::Ref<kt::Dispatch> sealXmlNode();
    bool bSeal() const override { return m_bSeal; }
    void setBSeal(bool v);
    std::int32_t workItemId() const override { return m_workItemId; }
    void setWorkItemId(std::int32_t id);
    const std::string& author() const { return m_author; }
    void setAuthor(std::string v);
    const std::string& authorName() const { return m_authorName; }
    void setAuthorName(std::string v);
    std::int16_t appearance() const { return m_appearance; }
    /// 0 flat, 1 3D; other values are error 380 (invalid property value).
    void setAppearance(std::int16_t v);
    std::int16_t borderStyle() const { return m_borderStyle; }
    /// 0 none, 1 single; other values are error 380.
    void setBorderStyle(std::int16_t v);

    // --- methods -----------------------------------------------------------------
    /// The sign stream of what EntryID owns as a byte array; Empty while Locked.
    kt::Variant SaveSigns();
    /// Keeps the recordset in `rs` (releasing the one kept before) and loads its rows;
    /// true when rows were loaded, false for an empty recordset, a load that failed
    /// or a value that is no object.
    bool SetSignsRst(const kt::Variant& rs);
    /// Writes the surface on white as a BMP file at the screen's depth (16 bits are
    /// written as 8); 1 when written, 0 when the file cannot be written, the depth
    /// cannot be written or the control has no size. The file is replaced atomically.
    std::int32_t saveAsFileBmp(const std::string& path);
    /// Deletes every stroke and seal of every owner, fires OnChange once, repaints.
    void ClearAll();
    /// Shows the About dialog modally.
    void AboutBox();
    /// What the "Properties" verb does: shows the property page in a modal frame.
    void showProperties();

    // --- for hosts and tests -------------------------------------------------------
    SignStore& store() { return m_store; }
    const SignStore& store() const { return m_store; }
    /// The display name stamped on new strokes and seals ("当前用户" until a loaded
    /// row of EntryID names the signer).
    const std::string& displayName() const override { return m_displayName; }
    int clientWidth() const { return m_sign->width(); }
    int clientHeight() const { return m_sign->height(); }
    /// The signing surface: input, tools, toolbar, painting.
    SignSurface& surface() { return *m_sign; }
    /// The pen settings and the tool mode.
    PenTools& tools() { return m_tools; }
    const PenTools& tools() const { return m_tools; }
    /// Opens the zoom window modally (what a double click does) and takes its pen
    /// settings back when it closes.
    void openZoom();
    bool isModified() const { return m_modified; }
    void setModified(bool v) { m_modified = v; }
    /// The tooltip window over strokes and seals.
    const SignToolTip& toolTip() const { return m_sign->toolTip(); }
    /// The recordset kept by SetSignsRst, or null.
    const kt::Ref<kt::Dispatch>& keptRecordset() const { return m_keptRecordset; }
    /// The surface as painting shows it: BackColor, seals, strokes.
    QImage render() const;
    /// The screen's bits per pixel (times planes) that bitmaps are written at.
    static int screenBitsPerPixel();

    /// The control's persistent state (what a container saves with the page): the
    /// extent and the stock properties Appearance and BorderStyle, as a small text.
    std::string saveState() const;
    /// Restores a state made by saveState; unknown or malformed entries are ignored.
    void loadState(std::string_view state);

    /// Asks the host for a seal file through GetSeal: the event gets a string of 300
    /// NUL characters by reference; the answer is its text up to the first NUL, with
    /// white space trimmed at both ends ("" when the host left it unchanged or put
    /// something there that has no text).
    std::string askHostForSealFile() override;

    /// Reads a sign stream or legacy text as a row's drawing would be read: owned by
    /// `ownerId`, with the signer record `user` (nullptr for none). Repaints.
    void loadDrawing(std::span<const std::uint8_t> bytes, bool isText, std::int32_t ownerId, const CSignUser* user);

private:
    friend class OstrelRows;
    void repaint();
    void changed();  // fires OnChange
    void fireChange() override { changed(); }
    void surfaceDoubleClicked() override;
    /// Every property setter that stores a value marks the control modified.
    template <class T, class V>
    void storeProperty(T& field, V&& value) {
        field = std::forward<V>(value);
        m_modified = true;
    }
    int message(const std::string& text, int style, const std::string& caption = {});
    /// Runs the row loader; throws what the recordset throws.
    bool loadRows(kt::Dispatch& rs);

    SignStore m_store;
    std::uint32_t m_backColor = 0xFFFFFF;
    std::int32_t m_entryId = -1;
    bool m_locked = false;
    bool m_isDesignRun = false;
    bool m_bJava = false;
    std::int32_t m_sealEntryId = -2;
    bool m_bSeal = true;
    std::int32_t m_workItemId = -1;
    std::string m_author;
    std::string m_authorName;
    std::int16_t m_appearance = 0;
    std::int16_t m_borderStyle = 0;
    std::string m_displayName = "当前用户";
    kt::Ref<kt::Dispatch> m_keptRecordset;
    bool m_modified = false;
    PenTools m_tools;
    std::shared_ptr<kt::forms::UserControl> m_surface;
    std::unique_ptr<SignSurface> m_sign;
};

}  // namespace kt::signctl
