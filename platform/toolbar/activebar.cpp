// The toolbar control and its sub-objects.
//
// Contents:
//   errors        - the automation errors of the toolbar, with their texts
//   Tool          - properties, edit text and combo entries, member table
//   Band          - properties, member table
//   collections   - ToolCollection and BandCollection: lookup by key or position
//   ActiveBar2    - model, surface, events, member table
#include "activebar.h"

#include <algorithm>

#include "common/comerror.h"
#include "common/convert.h"
#include "dispids.h"
#include "guids.h"
#include "icons.h"
#include "platform/forms/site.h"
#include "platform/forms/usercontrol.h"
#include "toolbarview.h"

namespace kt::toolbar {

using kt::Args;
using kt::Variant;

namespace {

// Passed as the source of each automation error raised in this file.
constexpr const char* kSource = "ActiveBar2";

// --- errors ----------------------------------------------------------------------

constexpr int kErrKeyNotUnique = 35602;
// Raised for a bad entry index in AddItem and List; an out-of-range ListIndex goes through
// badValue() instead.
constexpr int kErrBadArrayIndex = 381;

// Callers pass either the string key that matched nothing or a position turned into text, so a
// numeric index of 7 appears in the message as the key "7". Because this doesn't return, lookup()
// can end with a call to it and needs no return value.
[[noreturn]] void notFound(const char* what, const std::string& key) {
    kt::raiseVb(kt::vberr::SubscriptOutOfRange, std::string("下标越界：没有键为“") + key + "”的" + what, kSource);
}
// Setters call this before they store anything, so a rejected value leaves the property as it was.
[[noreturn]] void badValue(const std::string& detail) {
    kt::raiseVb(kt::vberr::InvalidPropertyValue, "无效的属性值：" + detail, kSource);
}
// Shared by tools and bands; the check for a duplicate is made by the caller before its list is
// touched.
[[noreturn]] void keyTaken(const std::string& key) {
    kt::raiseVb(kErrKeyNotUnique, "集合中的关键字不唯一：“" + key + "”", kSource);
}

/// The position a numeric index names in a list of `size`, or nullopt for a string.
std::optional<int> positionOf(const Variant& index, std::size_t size, const char* what) {
    // The index may arrive by reference, so the type test has to look at the value behind it.
    const Variant& v = index.deref();
    // The type of the value decides, not its content: the string "2" is a key, while the number 2
    // is a position.
    if (v.vt() == kt::VT_BSTR)
        return std::nullopt;
    const auto n = kt::changeType(v, kt::VT_I4).i4();
    // The sign is tested first, so the cast to an unsigned size only sees values from 0 up. With
    // three entries, 2 is accepted, while 3 and -1 raise the error.
    if (n < 0 || static_cast<std::size_t>(n) >= size)
        notFound(what, std::to_string(n));
    return n;
}

/// The tool or band `index` names in `list`: a 0-based position, or a key compared
/// exactly (the empty key names nothing); error 9 naming what is missing.
template <class T>
kt::Ref<T> lookup(const std::vector<kt::Ref<T>>& list, const Variant& index, const char* what) {
    // A numeric index ends here, either with the entry or with the error raised inside
    // positionOf(); only strings go on to the key search.
    if (auto pos = positionOf(index, list.size(), what))
        return list[static_cast<std::size_t>(*pos)];
    const std::string key = kt::changeType(index.deref(), kt::VT_BSTR).bstr().utf8();
    // Tools may be added without a key, so an empty string has to be kept out of the comparison or
    // it would return the first keyless entry.
    if (!key.empty())
        for (const auto& x : list)
            if (x->key() == key)
                return x;
    notFound(what, key);
}

// Wraps the raw pointer in a Ref first, so the Variant holds a reference to the object. That lets
// callers pass a freshly created collection directly.
Variant dispatchOf(kt::Dispatch* d) { return Variant(kt::Ref<kt::Dispatch>(d)); }

}  // namespace

// --- Tool ----------------------------------------------------------------------------

Tool::Tool(ActiveBar2* owner, std::int32_t id, std::string key) : m_owner(owner), m_id(id), m_key(std::move(key)) {}

// A removed tool, or one whose toolbar is gone, has no owner. Its setters still store their
// values, but there is no view left to update.
void Tool::changed() {
    if (m_owner)
        m_owner->modelChanged();
}

// Accepts the values from 0 up to that of ToolKind::Separator. Text and combo entries are left in
// place when the kind changes; the accessors hide them while the kind doesn't support them.
void Tool::setKind(std::int16_t kind) {
    if (kind < 0 || kind > static_cast<std::int16_t>(ToolKind::Separator))
        badValue("ControlType " + std::to_string(kind));
    m_kind = static_cast<ToolKind>(kind);
    changed();
}

void Tool::setCaption(std::string v) { m_caption = std::move(v); changed(); }
void Tool::setToolTipText(std::string v) { m_toolTip = std::move(v); changed(); }
// Assigning the current value does nothing, which spares the view an update when a script sets the
// same state repeatedly. The same holds for setEnabled().
void Tool::setVisible(bool v) { if (m_visible != v) { m_visible = v; changed(); } }
void Tool::setEnabled(bool v) { if (m_enabled != v) { m_enabled = v; changed(); } }

// Zero is accepted; only negative widths are refused.
void Tool::setWidth(std::int16_t v) {
    if (v < 0)
        badValue("Width " + std::to_string(v));
    m_width = v;
    changed();
}

void Tool::setSubBand(std::string v) { m_subBand = std::move(v); changed(); }

// An empty name is accepted and clears the icon. Any other name must exist in the icon set, and
// this is checked before the old name is overwritten.
void Tool::setIcon(std::string v) {
    if (!v.empty() && !icons::exists(v))
        badValue("没有图标“" + v + "”");
    m_icon = std::move(v);
    changed();
}

// Guards the members that text boxes and combo boxes share. The argument is the member's public
// name and is used only in the error text.
void Tool::requireEdit(const char* member) const {
    if (m_kind != ToolKind::TextBox && m_kind != ToolKind::ComboBox)
        kt::raiseVb(kt::vberr::NotSupported, std::string("对象不支持该属性或方法：工具“") + m_key + "”不是文本框或组合框，没有 " + member,
                    kSource);
}

// Stricter than requireEdit(): a text box has text but no entries, so it fails here too.
void Tool::requireCombo(const char* member) const {
    if (m_kind != ToolKind::ComboBox)
        kt::raiseVb(kt::vberr::NotSupported, std::string("对象不支持该属性或方法：工具“") + m_key + "”不是组合框，没有 " + member,
                    kSource);
}

// Unlike the automation property Text, this doesn't raise for other kinds, so it can be called for
// any tool. The empty string is static because the method returns a reference.
const std::string& Tool::text() const {
    static const std::string empty;
    return (m_kind == ToolKind::TextBox || m_kind == ToolKind::ComboBox) ? m_text : empty;
}

// Leaves the selected entry alone, so after typing or assigning, the text may differ from the
// entry that listIndex() names.
void Tool::setText(std::string v) {
    requireEdit("Text");
    m_text = std::move(v);
    changed();
}

void Tool::addItem(std::string item, std::optional<int> index) {
    requireCombo("AddItem");
    const int n = static_cast<int>(m_entries.size());
    // Without an index the item goes to the end. An index equal to the number of entries is valid
    // too and means the same.
    const int at = index.value_or(n);
    if (at < 0 || at > n)
        kt::raiseVb(kErrBadArrayIndex, "无效的属性数组索引：" + std::to_string(at), kSource);
    m_entries.insert(m_entries.begin() + at, std::move(item));
    // Keeps the selection on the same entry when something is inserted at or before it. With entry
    // 1 selected, inserting at 1 moves the selection to 2, while inserting at 3 leaves it at 1.
    // Since the insert position is at least 0, a selection of -1 stays -1.
    if (m_listIndex >= at)
        ++m_listIndex;
    changed();
}

void Tool::clear() {
    requireCombo("Clear");
    m_entries.clear();
    // The old index would point into the emptied list. The text is kept, so a combo box can still
    // show its last text after its entries are gone.
    m_listIndex = -1;
    changed();
}

// The reference points into the entry list, so it is valid only until addItem() or clear() changes
// that list.
const std::string& Tool::list(int index) const {
    requireCombo("List");
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        kt::raiseVb(kErrBadArrayIndex, "无效的属性数组索引：" + std::to_string(index), kSource);
    return m_entries[static_cast<std::size_t>(index)];
}

int Tool::listCount() const {
    requireCombo("ListCount");
    return static_cast<int>(m_entries.size());
}

int Tool::listIndex() const {
    requireCombo("ListIndex");
    return m_listIndex;
}

// Takes -1 for no selection or the position of an entry; with three entries the range is -1 to 2.
void Tool::setListIndex(int index) {
    requireCombo("ListIndex");
    if (index < -1 || index >= static_cast<int>(m_entries.size()))
        badValue("ListIndex " + std::to_string(index));
    m_listIndex = index;
    // Selecting an entry also copies it into the text, whereas -1 drops the selection and leaves
    // the text as it is.
    if (index >= 0)
        m_text = m_entries[static_cast<std::size_t>(index)];
    changed();
}

// The member table is built on the first call and shared by every tool. Members declared with get
// have no setter and are read-only to scripts, as Key and ToolID are.
const kt::TypeInfo& Tool::info() {
    using namespace dispid;
    static const kt::TypeInfo t =
        kt::Members<Tool>("ITool", kIidTool)
            .help("A tool of the toolbar")
            .get("Key", kToolKey, kt::VT_BSTR, [](Tool& s) { return Variant(s.key()); })
            .get("ToolID", kToolId, kt::VT_I4, [](Tool& s) { return Variant(s.toolId()); })
            .prop("ControlType", kToolControlType, kt::VT_I2,
                  [](Tool& s) { return Variant(static_cast<std::int16_t>(s.kind())); },
                  [](Tool& s, Variant& v) { s.setKind(v.i2()); })
            .prop("Caption", kToolCaption, kt::VT_BSTR, [](Tool& s) { return Variant(s.caption()); },
                  [](Tool& s, Variant& v) { s.setCaption(v.bstr().utf8()); })
            .prop("ToolTipText", kToolToolTipText, kt::VT_BSTR, [](Tool& s) { return Variant(s.toolTipText()); },
                  [](Tool& s, Variant& v) { s.setToolTipText(v.bstr().utf8()); })
            .prop("Visible", kToolVisible, kt::VT_BOOL, [](Tool& s) { return Variant(s.visible()); },
                  [](Tool& s, Variant& v) { s.setVisible(v.boolValue()); })
            .prop("Enabled", kToolEnabled, kt::VT_BOOL, [](Tool& s) { return Variant(s.enabled()); },
                  [](Tool& s, Variant& v) { s.setEnabled(v.boolValue()); })
            .prop("Text", kToolText, kt::VT_BSTR,
                  [](Tool& s) {
                      // text() returns an empty string for the wrong kind, so the check here is
                      // what makes a script get an error instead.
                      s.requireEdit("Text");
                      return Variant(s.text());
                  },
                  [](Tool& s, Variant& v) { s.setText(v.bstr().utf8()); })
            .prop("Width", kToolWidth, kt::VT_I2, [](Tool& s) { return Variant(s.width()); },
                  [](Tool& s, Variant& v) { s.setWidth(v.i2()); })
            .prop("SubBand", kToolSubBand, kt::VT_BSTR, [](Tool& s) { return Variant(s.subBand()); },
                  [](Tool& s, Variant& v) { s.setSubBand(v.bstr().utf8()); })
            .prop("Icon", kToolIcon, kt::VT_BSTR, [](Tool& s) { return Variant(s.icon()); },
                  [](Tool& s, Variant& v) { s.setIcon(v.bstr().utf8()); })
            .sub("AddItem", kToolAddItem, {kt::in("Item", kt::VT_BSTR), kt::opt("Index", kt::VT_VARIANT)},
                 [](Tool& s, Args a) {
                     // Index is optional: left out, it stays nullopt and addItem() appends. It is
                     // declared as a variant, so a given value is converted to an integer here.
                     std::optional<int> at;
                     if (!a[1].isMissing())
                         at = kt::changeType(a[1], kt::VT_I4).i4();
                     s.addItem(a[0].bstr().utf8(), at);
                 })
            .sub("Clear", kToolClear, {}, [](Tool& s, Args) { s.clear(); })
            .getIndexed("List", kToolList, {kt::in("Index", kt::VT_I4)}, kt::VT_BSTR,
                        [](Tool& s, Args a) { return Variant(s.list(a[0].i4())); })
            .get("ListCount", kToolListCount, kt::VT_I4,
                 [](Tool& s) { return Variant(static_cast<std::int32_t>(s.listCount())); })
            .prop("ListIndex", kToolListIndex, kt::VT_I4,
                  [](Tool& s) { return Variant(static_cast<std::int32_t>(s.listIndex())); },
                  [](Tool& s, Variant& v) { s.setListIndex(v.i4()); })
            .get("Left", kToolLeft, kt::VT_I4,
                 [](Tool& s) {
                     // The position comes from the view's current layout. A tool without a
                     // toolbar, or one the view has no item for, reports -1.
                     auto item = s.owner() ? s.owner()->toolbarView().itemOf(s) : std::nullopt;
                     return Variant(static_cast<std::int32_t>(item ? item->rect.left : -1));
                 })
            .get("Top", kToolTop, kt::VT_I4,
                 [](Tool& s) {
                     // Follows the same rule as Left, with -1 for a tool that isn't laid out.
                     auto item = s.owner() ? s.owner()->toolbarView().itemOf(s) : std::nullopt;
                     return Variant(static_cast<std::int32_t>(item ? item->rect.top : -1));
                 })
            .build();
    return t;
}

// --- Band ----------------------------------------------------------------------------

Band::Band(ActiveBar2* owner, std::string key) : m_owner(owner), m_key(std::move(key)) {}

void Band::setCaption(std::string v) { m_caption = std::move(v); }

// Only the two values of BandType compared here are accepted. The type matters to mainBand(),
// which considers Normal bands only.
void Band::setType(std::int16_t v) {
    if (v != static_cast<std::int16_t>(BandType::Normal) && v != static_cast<std::int16_t>(BandType::DropDown))
        badValue("Type " + std::to_string(v));
    m_type = static_cast<BandType>(v);
    if (m_owner)
        m_owner->modelChanged();
}

// Hiding the band that mainBand() returns makes the next visible Normal band take its place, hence
// the update of the view.
void Band::setVisible(bool v) {
    m_visible = v;
    if (m_owner)
        m_owner->modelChanged();
}

const kt::TypeInfo& Band::info() {
    using namespace dispid;
    static const kt::TypeInfo t =
        kt::Members<Band>("IBand", kIidBand)
            .help("A band of the toolbar")
            .get("Key", kBandKey, kt::VT_BSTR, [](Band& s) { return Variant(s.key()); })
            .prop("Caption", kBandCaption, kt::VT_BSTR, [](Band& s) { return Variant(s.caption()); },
                  [](Band& s, Variant& v) { s.setCaption(v.bstr().utf8()); })
            .prop("Type", kBandType, kt::VT_I2, [](Band& s) { return Variant(static_cast<std::int16_t>(s.type())); },
                  [](Band& s, Variant& v) { s.setType(v.i2()); })
            .prop("Visible", kBandVisible, kt::VT_BOOL, [](Band& s) { return Variant(s.visible()); },
                  [](Band& s, Variant& v) { s.setVisible(v.boolValue()); })
            .get("Tools", kBandTools, kt::VT_DISPATCH,
                 [](Band& s) {
                     // A script can hold a band after it was removed or its toolbar destroyed. The
                     // collection needs a live toolbar, so the request is refused here.
                     if (!s.owner())
                         kt::raiseVb(kt::vberr::ObjectRequired, "工具栏已不存在", kSource);
                     // Each call makes a new collection, but it stores no tools of its own: it
                     // holds references to the toolbar and the band, which keep both alive, and
                     // reads the band's list when used.
                     return dispatchOf(new ToolCollection(kt::Ref<ActiveBar2>(s.owner()), kt::Ref<Band>(&s)));
                 })
            .build();
    return t;
}

// --- collections ---------------------------------------------------------------------

ToolCollection::ToolCollection(kt::Ref<ActiveBar2> bar, kt::Ref<Band> band)
    : m_bar(std::move(bar)), m_band(std::move(band)) {}

// Without a band the collection stands for the whole toolbar. The list is returned by reference,
// so changes made through other objects show up at once.
const std::vector<kt::Ref<Tool>>& ToolCollection::list() const { return m_band ? m_band->tools() : m_bar->tools(); }

kt::Ref<Tool> ToolCollection::item(const Variant& index) const { return lookup(list(), index, "工具"); }

int ToolCollection::count() const { return static_cast<int>(list().size()); }

// The toolbar owns the full set of tools and a band lists some of them. Adding to a band therefore
// reuses a toolbar tool with the same key, in which case `id` is ignored, and creates one in the
// toolbar only when none is found.
kt::Ref<Tool> ToolCollection::add(std::int32_t id, const std::string& key) {
    if (!m_band)
        return m_bar->addTool(id, key);
    kt::Ref<Tool> tool(key.empty() ? nullptr : m_bar->findTool(key));
    // A key may be shared between bands, since they then list the same tool, but one band can't
    // list it twice.
    if (tool && std::find(m_band->m_tools.begin(), m_band->m_tools.end(), tool) != m_band->m_tools.end())
        keyTaken(key);
    // Also reached for an empty key, so each keyless Add creates a new tool.
    if (!tool)
        tool = m_bar->addTool(id, key);
    m_band->m_tools.push_back(tool);
    m_bar->modelChanged();
    return tool;
}

// Through the toolbar's collection the tool is removed altogether; through a band's collection it
// only leaves that band and stays in the toolbar and in other bands.
void ToolCollection::remove(const Variant& index) {
    kt::Ref<Tool> tool = item(index);
    if (!m_band) {
        m_bar->removeTool(*tool);
        return;
    }
    auto& tools = m_band->m_tools;
    // The find can't fail, because item() has just taken the tool from this same list; an index
    // that names nothing has already raised an error.
    tools.erase(std::find(tools.begin(), tools.end(), tool));
    // The view drops what it holds about the tool before modelChanged() makes it update.
    m_bar->toolbarView().forget(tool.get());
    m_bar->modelChanged();
}

const kt::TypeInfo& ToolCollection::info() {
    using namespace dispid;
    static const kt::TypeInfo t =
        kt::Members<ToolCollection>("ITools", kIidTools)
            .help("Tools of the toolbar or of a band")
            .getIndexed("Item", kItem, {kt::in("Index", kt::VT_VARIANT)}, kt::VT_DISPATCH,
                        [](ToolCollection& s, Args a) { return Variant(s.item(a[0])); })
            .get("Count", kCount, kt::VT_I4, [](ToolCollection& s) { return Variant(static_cast<std::int32_t>(s.count())); })
            .method("Add", kAdd, {kt::in("ToolID", kt::VT_I4), kt::in("Key", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](ToolCollection& s, Args a) { return Variant(s.add(a[0].i4(), a[1].bstr().utf8())); })
            .sub("Remove", kRemove, {kt::in("Index", kt::VT_VARIANT)}, [](ToolCollection& s, Args a) { s.remove(a[0]); })
            .build();
    return t;
}

BandCollection::BandCollection(kt::Ref<ActiveBar2> bar) : m_bar(std::move(bar)) {}

const kt::TypeInfo& BandCollection::info() {
    using namespace dispid;
    static const kt::TypeInfo t =
        kt::Members<BandCollection>("IBands", kIidBands)
            .help("Bands of the toolbar")
            .getIndexed("Item", kItem, {kt::in("Index", kt::VT_VARIANT)}, kt::VT_DISPATCH,
                        [](BandCollection& s, Args a) { return Variant(s.m_bar->band(a[0])); })
            .get("Count", kCount, kt::VT_I4,
                 [](BandCollection& s) { return Variant(static_cast<std::int32_t>(s.m_bar->bands().size())); })
            .method("Add", kAdd, {kt::in("Key", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](BandCollection& s, Args a) { return Variant(s.m_bar->addBand(a[0].bstr().utf8())); })
            .sub("Remove", kRemove, {kt::in("Index", kt::VT_VARIANT)},
                 [](BandCollection& s, Args a) { s.m_bar->removeBand(a[0]); })
            .build();
    return t;
}

// --- ActiveBar2 ----------------------------------------------------------------------

namespace {

/// Each surface gets its own name, as instances on a form are numbered, so that a
/// host can place several toolbars on one page.
std::string nextSurfaceName() {
    // The count only goes up and numbers aren't reused: the first surface is ActiveBar1, the
    // second ActiveBar2, even if the first is gone by then.
    static int count = 0;
    return "ActiveBar" + std::to_string(++count);
}

}  // namespace

ActiveBar2::ActiveBar2()
    : m_view(std::make_unique<ToolbarView>(*this)), m_surface(kt::forms::UserControl::create(nextSurfaceName())) {
    m_surface->setLibraryName("ActiveBar2");
    auto& site = m_surface->add<kt::forms::Site>("Bar");
    // Must be set before a resize is handled, because the handler below uses it.
    m_site = &site;
    site.setView(m_view.get());
    // The bar fills the surface; a host sizes the surface.
    m_resizeId = m_surface->onResize.connect([this] {
        m_site->move(0, 0, m_surface->scaleWidth(), m_surface->scaleHeight());
    });
}

// Cuts the links in both directions, since the surface and the sub-objects may be held elsewhere
// and would otherwise keep pointers to a destroyed toolbar.
ActiveBar2::~ActiveBar2() {
    // The handler captures this toolbar, so it must not run once destruction has begun.
    m_surface->onResize.disconnect(m_resizeId);
    // Sub-objects a script still holds outlive the toolbar: they stop reaching it.
    for (auto& t : m_tools)
        t->m_owner = nullptr;
    // Bands need the same treatment as tools: their setters call the toolbar through m_owner
    // whenever it isn't null.
    for (auto& b : m_bands) {
        b->m_owner = nullptr;
        for (auto& t : b->m_tools)
            t->m_owner = nullptr;
    }
    // The view is owned by this object and goes with it, so the site must let go of its pointer
    // first.
    if (m_view->site())
        m_view->site()->setView(nullptr);
}

kt::forms::SiteView& ActiveBar2::view() { return *m_view; }

// An empty key matches nothing, which is why addTool() accepts any number of keyless tools. The
// pointer returned carries no reference; callers that keep it wrap it in a Ref.
Tool* ActiveBar2::findTool(const std::string& key) const {
    if (key.empty())
        return nullptr;
    for (const auto& t : m_tools)
        if (t->key() == key)
            return t.get();
    return nullptr;
}

// Here an empty key is compared like any other, so a second band with an empty key is refused.
// Such a band can be reached by position only, as lookup() skips empty keys.
Band* ActiveBar2::findBand(const std::string& key) const {
    for (const auto& b : m_bands)
        if (b->key() == key)
            return b.get();
    return nullptr;
}

kt::Ref<Tool> ActiveBar2::tool(const Variant& index) const { return lookup(m_tools, index, "工具"); }

kt::Ref<Band> ActiveBar2::band(const Variant& index) const { return lookup(m_bands, index, "工具带"); }

// The new tool belongs to the toolbar but to no band; ToolCollection::add() puts it into one. The
// tool gets a plain pointer back to the toolbar, which removeTool() and the destructor clear.
kt::Ref<Tool> ActiveBar2::addTool(std::int32_t id, const std::string& key) {
    if (findTool(key))
        keyTaken(key);
    kt::Ref<Tool> tool(new Tool(this, id, key));
    m_tools.push_back(tool);
    modelChanged();
    return tool;
}

// Bands keep the order in which they were added, and mainBand() depends on it.
kt::Ref<Band> ActiveBar2::addBand(const std::string& key) {
    if (findBand(key))
        keyTaken(key);
    kt::Ref<Band> band(new Band(this, key));
    m_bands.push_back(band);
    modelChanged();
    return band;
}

void ActiveBar2::removeTool(Tool& tool) {
    // The lists may hold the last references, so without this one `tool` could be destroyed by the
    // erasures and the write to its owner below would hit freed memory.
    kt::Ref<Tool> keep(&tool);
    m_view->forget(&tool);
    std::erase(m_tools, keep);
    for (auto& b : m_bands)
        std::erase(b->m_tools, keep);
    // A script may still hold the tool; from now on its setters no longer reach this toolbar.
    tool.m_owner = nullptr;
    modelChanged();
}

void ActiveBar2::removeBand(const Variant& index) {
    // Raises an error for an unknown index before anything changes, and keeps the band alive past
    // its removal from the list.
    kt::Ref<Band> b = band(index);
    std::erase(m_bands, b);
    // The band's tools remain in the toolbar; only the band is detached, after which its Tools
    // property raises an error.
    b->m_owner = nullptr;
    modelChanged();
}

// Returns the first match in the order of adding, or null when each band is hidden or of another
// type.
Band* ActiveBar2::mainBand() const {
    for (const auto& b : m_bands)
        if (b->visible() && b->type() == BandType::Normal)
            return b.get();
    return nullptr;
}

// The common path for changes to tools and bands: setters and collections call it after the model
// has its new state, so the view reads current values.
void ActiveBar2::modelChanged() { m_view->update(); }

void ActiveBar2::fireTool(DispId event, Tool& tool) {
    // A handler may release the last outside reference to the toolbar; this one keeps it alive
    // until the event has been delivered.
    kt::Ref<ActiveBar2> keepBar(this);
    Variant args[1] = {dispatchOf(&tool)};
    fire(event, Args(args));
}

// Returns the key code as the handlers left it: if 13 goes in and a handler sets KeyCode to 0, the
// result is 0. Shift is passed by reference as well, but a change to it isn't handed back.
int ActiveBar2::fireKeyDown(Tool& tool, int keyCode, int shift) {
    kt::Ref<ActiveBar2> keepBar(this);
    Variant code(static_cast<std::int16_t>(keyCode));
    Variant sh(static_cast<std::int16_t>(shift));
    // The by-reference arguments point at the two local variants, which therefore have to live
    // until fire() returns.
    Variant args[3] = {dispatchOf(&tool), Variant::byRef(&code), Variant::byRef(&sh)};
    fire(dispid::kEvToolKeyDown, Args(args));
    return kt::changeType(code, kt::VT_I4).i4();
}

const kt::TypeInfo& ActiveBar2::info() {
    using namespace dispid;
    static const kt::TypeInfo t =
        kt::Members<ActiveBar2>("IActiveBar2", kIidActiveBar2)
            .help("ActiveBar2 toolbar")
            .get("Bands", kBands, kt::VT_DISPATCH,
                 [](ActiveBar2& s) { return dispatchOf(new BandCollection(kt::Ref<ActiveBar2>(&s))); })
            .get("Tools", kTools, kt::VT_DISPATCH,
                 [](ActiveBar2& s) {
                     // The empty band reference makes the collection work on the toolbar's full
                     // list.
                     return dispatchOf(new ToolCollection(kt::Ref<ActiveBar2>(&s), kt::Ref<Band>()));
                 })
            .events("DActiveBar2Events", kIidActiveBar2Events,
                    {{"Click", kEvClick, {kt::in("Tool", kt::VT_DISPATCH)}},
                     {"ComboDrop", kEvComboDrop, {kt::in("Tool", kt::VT_DISPATCH)}},
                     {"ComboSelChange", kEvComboSelChange, {kt::in("Tool", kt::VT_DISPATCH)}},
                     {"ToolGotFocus", kEvToolGotFocus, {kt::in("Tool", kt::VT_DISPATCH)}},
                     {"ToolLostFocus", kEvToolLostFocus, {kt::in("Tool", kt::VT_DISPATCH)}},
                     {"ToolKeyDown", kEvToolKeyDown,
                      {kt::in("Tool", kt::VT_DISPATCH), kt::ref("KeyCode", kt::VT_I2), kt::ref("Shift", kt::VT_I2)}}})
            .build();
    return t;
}

}  // namespace kt::toolbar
