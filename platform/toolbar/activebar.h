// The toolbar control `ActiveBar2LibraryCtl.ActiveBar2` and its automation
// sub-objects: tools, bands and their collections.
//
// Contents:
//   ToolKind, BandType      - kinds of tools and bands, with their script numbers
//   Tool                    - one tool, found by its case-sensitive key
//   Band                    - a row of tools: the bar itself or a drop-down band
//   ToolCollection          - the Tools of the toolbar or of a band
//   BandCollection          - the Bands of the toolbar
//   ActiveBar2              - the control: model, events, surface for hosts
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"

namespace kt::forms {
class Site;
class SiteView;
class UserControl;
}  // namespace kt::forms

namespace kt::toolbar {

class ActiveBar2;
class ToolbarView;

/// ControlType of a tool.
enum class ToolKind : std::int16_t { Button = 0, DropDown = 1, TextBox = 2, ComboBox = 3, Separator = 4 };
/// Type of a band: a normal band lies along the bar (the first visible one is shown);
/// a drop-down band opens as a menu under the drop-down button that names it.
enum class BandType : std::int16_t { Normal = 0, DropDown = 1 };

/// One tool. Its key is fixed when it is created and compared exactly (case
/// matters). Every setter repaints the toolbar that holds the tool. Text, the list
/// members and ListIndex belong to text and combo tools; on other kinds they raise
/// error 438 (the object does not support the member).
class Tool : public kt::Dispatch {
public:
    Tool(ActiveBar2* owner, std::int32_t id, std::string key);
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    const std::string& key() const { return m_key; }
    std::int32_t toolId() const { return m_id; }
    ToolKind kind() const { return m_kind; }
    /// Error 380 for a number that is no ControlType.
    void setKind(std::int16_t kind);
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string v);
    const std::string& toolTipText() const { return m_toolTip; }
    void setToolTipText(std::string v);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v);
    /// Width of a text or combo tool's edit field in pixels at 96 dpi (0: the default).
    std::int16_t width() const { return m_width; }
    /// Error 380 for a negative width.
    void setWidth(std::int16_t v);
    /// Key of the band a drop-down button opens.
    const std::string& subBand() const { return m_subBand; }
    void setSubBand(std::string v);
    /// Name of one of the toolbar's own icons (icons.h); "" for none. Error 380 for
    /// a name that is no icon.
    const std::string& icon() const { return m_icon; }
    void setIcon(std::string v);

    // Text and combo tools.
    const std::string& text() const;
    void setText(std::string v);
    void addItem(std::string item, std::optional<int> index);
    void clear();
    /// The entry at 0-based `index`; error 381 (subscript out of range) outside the list.
    const std::string& list(int index) const;
    int listCount() const;
    /// The selected entry, -1 for none.
    int listIndex() const;
    /// Selects an entry (its text becomes the tool's text) or none (-1); error 380
    /// outside -1 … ListCount − 1. Raises no event: events come from the user.
    void setListIndex(int index);

    /// The toolbar that holds the tool; nullptr once it is gone.
    ActiveBar2* owner() const { return m_owner; }

private:
    friend class ActiveBar2;
    void changed();
    void requireEdit(const char* member) const;
    void requireCombo(const char* member) const;

    ActiveBar2* m_owner;
    std::int32_t m_id;
    std::string m_key;
    ToolKind m_kind = ToolKind::Button;
    std::string m_caption;
    std::string m_toolTip;
    bool m_visible = true;
    bool m_enabled = true;
    std::int16_t m_width = 0;
    std::string m_subBand;
    std::string m_icon;
    std::string m_text;
    std::vector<std::string> m_entries;
    int m_listIndex = -1;
};

/// A band: a key, a caption, a type, a visible flag and its tools in order. A tool may
/// sit on several bands; the band holds the same object as the toolbar's Tools.
class Band : public kt::Dispatch {
public:
    Band(ActiveBar2* owner, std::string key);
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    const std::string& key() const { return m_key; }
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string v);
    BandType type() const { return m_type; }
    /// Error 380 for a number that is no band type.
    void setType(std::int16_t v);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    const std::vector<kt::Ref<Tool>>& tools() const { return m_tools; }
    ActiveBar2* owner() const { return m_owner; }

private:
    friend class ActiveBar2;
    friend class ToolCollection;
    ActiveBar2* m_owner;
    std::string m_key;
    std::string m_caption;
    BandType m_type = BandType::Normal;
    bool m_visible = true;
    std::vector<kt::Ref<Tool>> m_tools;
};

/// The Tools of the toolbar (every tool it defines, on a band or not) or of one band.
///   Item(Index)  a key (exact, case-sensitive) or a 0-based position; error 9
///                (subscript out of range) naming the key when there is none
///   Count
///   Add(ToolID, Key)  toolbar: a new tool, error 35602 (key not unique) when the key
///                is taken; band: the toolbar's tool of that key is put on the band
///                (a new one is made when there is none; error 35602 when it is on the
///                band already). An empty key always makes a
///                new tool (separators), found by position only.
///   Remove(Index)  toolbar: the tool goes from every band too; band: off the band only
class ToolCollection : public kt::Dispatch {
public:
    ToolCollection(kt::Ref<ActiveBar2> bar, kt::Ref<Band> band);
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    kt::Ref<Tool> item(const kt::Variant& index) const;
    int count() const;
    kt::Ref<Tool> add(std::int32_t id, const std::string& key);
    void remove(const kt::Variant& index);

private:
    const std::vector<kt::Ref<Tool>>& list() const;
    kt::Ref<ActiveBar2> m_bar;
    kt::Ref<Band> m_band;  // null: the toolbar's own collection
};

/// The Bands of the toolbar: Item(Index) by key or 0-based position (error 9 when
/// absent), Count, Add(Key) (error 35602 when the key is taken), Remove(Index).
class BandCollection : public kt::Dispatch {
public:
    explicit BandCollection(kt::Ref<ActiveBar2> bar);
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    kt::Ref<ActiveBar2> m_bar;
};

/// The toolbar control. Hosts place its surface (forms::ControlSurface: a user
/// control with one site, "Bar", filling it); a control of our own that places the
/// toolbar in a site of its own attaches view() there instead. The events are raised
/// synchronously from user input: Click for an enabled, visible button or drop-down
/// tool (and for a tool chosen from a drop-down band), ComboDrop before a combo's list
/// opens, ComboSelChange when the user picks an entry or moves the selection with the
/// arrow keys, ToolGotFocus/ToolLostFocus when an edit tool gains or loses the keyboard,
/// ToolKeyDown for every key going down in an edit tool (a handler that sets KeyCode to
/// 0 stops the tool's own handling of the key).
class ActiveBar2 : public kt::Dispatch, public kt::forms::ControlSurface {
public:
    ActiveBar2();
    ~ActiveBar2() override;
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }
    /// The painted face of the toolbar.
    kt::forms::SiteView& view();
    ToolbarView& toolbarView() { return *m_view; }

    // --- model --------------------------------------------------------------------
    const std::vector<kt::Ref<Tool>>& tools() const { return m_tools; }
    const std::vector<kt::Ref<Band>>& bands() const { return m_bands; }
    /// The tool with exactly this key, or nullptr.
    Tool* findTool(const std::string& key) const;
    Band* findBand(const std::string& key) const;
    /// The tool by key or position; error 9 naming what is missing.
    kt::Ref<Tool> tool(const kt::Variant& index) const;
    kt::Ref<Band> band(const kt::Variant& index) const;
    kt::Ref<Tool> addTool(std::int32_t id, const std::string& key);
    kt::Ref<Band> addBand(const std::string& key);
    void removeTool(Tool& tool);
    void removeBand(const kt::Variant& index);
    /// The band shown along the bar: the first visible normal band, or nullptr.
    Band* mainBand() const;

    /// Something shown changed: lay out and repaint.
    void modelChanged();

    // --- events (the view raises them from user input) ---------------------------
    void fireTool(DispId event, Tool& tool);
    /// ToolKeyDown; returns the key code as the handlers left it.
    int fireKeyDown(Tool& tool, int keyCode, int shift);

private:
    std::vector<kt::Ref<Tool>> m_tools;
    std::vector<kt::Ref<Band>> m_bands;
    std::unique_ptr<ToolbarView> m_view;
    std::shared_ptr<kt::forms::UserControl> m_surface;
    kt::forms::Site* m_site = nullptr;
    std::uint64_t m_resizeId = 0;
};

}  // namespace kt::toolbar
