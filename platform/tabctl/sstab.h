// SSTab: the tab control ("TabDlg.SSTab") and its painted row of tabs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/site.h"

namespace kt::forms {
class PictureBox;
class UserControl;
}  // namespace kt::forms

namespace kt::tabctl {

class SSTab;

/// The row of tabs along the top of the control: one box per visible tab, of equal
/// width (at least a third of the control's width each), the selected one raised and
/// open towards its page. A press on a tab selects it; Left and Right select the
/// neighbouring visible tab while the row has the focus.
class TabStrip : public forms::SiteView {
public:
    explicit TabStrip(SSTab& owner) : m_owner(owner) {}
    /// The rectangle of tab `index` in pixels of the strip; empty for a hidden tab.
    forms::Rect tabRect(int index) const;
    void paint(forms::Painter& painter) override;
    void mouseDown(const forms::MouseEvent& e) override;
    void keyDown(forms::KeyEvent& e) override;
    void focusChanged(bool gained) override;

private:
    SSTab& m_owner;
};

/// A tab control whose pages hold other controls. Each tab has a caption, a visible
/// flag and a page: a container that covers the whole control (children are placed
/// in the control's coordinates, below the row of tabs) and is shown only while its
/// tab is selected. Hosts place controls on the selected tab's page
/// (ControlSurface::childContainer) or on any page (page(i)).
///
/// Selecting a tab (Tab, or the user pressing it) raises Click with the tab selected
/// before. Hiding the selected tab selects the next visible one (or the one before).
/// Errors are automation errors: a tab index outside 0 … Tabs − 1 is 381
/// ("无效的选项卡索引"); selecting a hidden tab, or fewer than one tab, 380.
class SSTab : public Dispatch, public forms::ControlSurface {
public:
    enum Member : DispId { kTab = 1, kTabs = 2, kTabCaption = 3, kTabVisible = 4, kTabHeight = 5 };
    enum Event : DispId { kEvClick = -600, kEvGotFocus = 1, kEvLostFocus = 2 };

    SSTab();
    ~SSTab() override;

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }
    std::shared_ptr<forms::UserControl> userControl() override { return m_surface; }
    forms::Container& childContainer() override;

    int tab() const { return m_tab; }
    void setTab(int index);
    int tabs() const { return static_cast<int>(m_tabs.size()); }
    /// Adds empty tabs or removes the last ones with the controls on their pages.
    void setTabs(int count);
    const std::string& tabCaption(int index) const;
    void setTabCaption(int index, std::string caption);
    bool tabVisible(int index) const;
    void setTabVisible(int index, bool visible);
    /// Height of the row of tabs, twips.
    int tabHeight() const { return m_tabHeight; }
    void setTabHeight(int twips);

    forms::PictureBox& page(int index);
    forms::Site& stripSite() { return *m_site; }
    TabStrip& strip() { return m_strip; }

private:
    friend class TabStrip;
    struct Tab {
        std::string caption;
        bool visible = true;
        forms::PictureBox* page = nullptr;
    };
    void checkIndex(int index) const;
    void layout();
    void showSelectedPage();
    void paintPage(forms::Painter& p) const;
    void fireFocus(bool gained);

    TabStrip m_strip;
    std::shared_ptr<forms::UserControl> m_surface;
    forms::Site* m_site = nullptr;
    std::vector<Tab> m_tabs;
    int m_tab = 0;
    int m_tabHeight = 330;
    std::uint64_t m_resizeId = 0;
};

}  // namespace kt::tabctl
