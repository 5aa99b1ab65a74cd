// KtHostTest.dll: the automation objects kthost's tests and host example page
// drive. Probe has every kind of member a host must handle (default member,
// by-reference and optional parameters, a hidden member, errors, byte arrays,
// binary strings, dates, object-valued properties, callbacks, events with
// by-reference arguments); Panel is a control with a surface, buttons and boxes.
//
// Contents:
//   describe            - the text Probe.Describe gives for a value
//   Field, Fields       - a recordset-like field collection (rs.Fields("ID").Value)
//   Probe               - the library object
//   Panel               - the control
//   hostTestModule      - the server
#include <map>
#include <memory>
#include <string>

#include "common/convert.h"
#include "common/server.h"
#include "common/text.h"
#include "guids.h"
#include "platform/forms/commandbutton.h"
#include "platform/forms/controlsurface.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/label.h"
#include "platform/forms/textbox.h"
#include "platform/forms/usercontrol.h"

namespace kthosttest {

using kt::Args;
using kt::Variant;

namespace {

// Doubles as the error source of Probe.Fail and the library name of the Panel's surface; the
// uncaught-error test expects this text in the host's report.
constexpr const char* kSource = "KtHostTest";

std::string hex(const std::string& bytes) { return kt::toHex(bytes, kt::HexCase::Upper, " "); }

/// "4142" is "AB"; a digit that is none is a type mismatch.
std::string fromHex(const std::string& text) {
    std::string out;
    // The bound takes digits in pairs, so a single digit left at the end is ignored: "414" gives
    // only "A".
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = kt::hexValue(text[i]), lo = kt::hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) kt::raise(kt::DISP_E_TYPEMISMATCH);
        // The first digit is the high half: '4' and '1' give 4 * 16 + 1 = 65, which is "A".
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

/// "I4:5", "R8:1.5", "bstr:41 00", "bytes:01 02", "date:2006/1/4 9:05:07",
/// "array:[I4:1,bstr:61 00]", "empty", "null", "missing", "object:_Probe".
std::string describe(const Variant& v) {
    // Asked before the general array case, so that bytes print as one run of hex instead of a list
    // of elements.
    if (v.isByteArray()) return "bytes:" + hex(v.rawBytes());
    if (v.isArray()) {
        std::string out = "array:[";
        const auto& items = v.array()->items();
        // Recursion lets nested arrays show their full structure, with a comma before every item
        // but the first.
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + describe(items[i]);
        return out + "]";
    }
    switch (v.type()) {
    case kt::VT_EMPTY: return "empty";
    case kt::VT_NULL: return "null";
    // Printing the raw bytes shows what text would hide, such as an odd length or a zero byte: "A"
    // in 16-bit units reads 41 00.
    case kt::VT_BSTR: return "bstr:" + hex(v.bstr().bytes());
    case kt::VT_DATE: return "date:" + kt::CStr(v);
    case kt::VT_I2: return "I2:" + kt::CStr(v);
    case kt::VT_I4: return "I4:" + kt::CStr(v);
    case kt::VT_R4: return "R4:" + kt::CStr(v);
    case kt::VT_R8: return "R8:" + kt::CStr(v);
    case kt::VT_BOOL: return "BOOL:" + kt::CStr(v);
    case kt::VT_UI1: return "UI1:" + kt::CStr(v);
    // An omitted argument travels as an error value, so it has to be told apart from a real error
    // code here.
    case kt::VT_ERROR: return v.isMissing() ? "missing" : "error:" + std::to_string(v.scode());
    // A null object reference is still of the object type; it is named before typeInfo could be
    // called through it.
    case kt::VT_DISPATCH: return v.dispatch() ? "object:" + v.dispatch()->typeInfo().name : "nothing";
    default: return "vt:" + std::to_string(v.type());
    }
}

}  // namespace

// --- Field, Fields ------------------------------------------------------------------

class Field : public kt::Dispatch {
public:
    Field(std::string name, Variant value) : m_name(std::move(name)), m_value(std::move(value)) {}
    static const kt::TypeInfo& info() {
        // Built once on first use and shared by every Field. The accessors capture nothing and get
        // the instance as their parameter. Value has dispid 0, which makes it the default member.
        static const kt::TypeInfo t = kt::Members<Field>("Field", kIidField)
            .prop("Value", 0, kt::VT_VARIANT, [](Field& s) { return s.m_value; },
                  [](Field& s, Variant& v) { s.m_value = v; })
            .get("Name", 1, kt::VT_BSTR, [](Field& s) { return Variant(s.m_name); })
            .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    std::string m_name;
    Variant m_value;
};

// Hands out its fields by position or name, and through _NewEnum as an array, which is what
// ScriptBridge::items relies on to list a collection.
class Fields : public kt::Dispatch {
public:
    Fields() {
        // A number and a non-ASCII string, so a page can check both kinds of value through one
        // collection.
        m_fields.emplace_back(new Field("ENTR_ID", Variant(std::int32_t{42})));
        m_fields.emplace_back(new Field("NAME", Variant("张三")));
    }
    static const kt::TypeInfo& info() {
        static const kt::TypeInfo t = kt::Members<Fields>("Fields", kIidFields)
            .getIndexed("Item", 0, {kt::in("index", kt::VT_VARIANT)}, kt::VT_DISPATCH,
                        [](Fields& s, Args a) { return Variant(s.item(a[0])); })
            .get("Count", 1, kt::VT_I4, [](Fields& s) { return Variant(static_cast<std::int32_t>(s.m_fields.size())); })
            .method("_NewEnum", kt::DISPID_NEWENUM, {}, kt::VT_VARIANT, [](Fields& s, Args) {
                // The array holds references to the same Field objects that Item returns, so a
                // value set through one route is seen through the other.
                std::vector<Variant> items;
                for (auto& f : s.m_fields) items.emplace_back(f);
                return Variant(kt::SafeArray::variants(std::move(items)));
            })
            .hidden()
            .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    kt::Ref<Field> item(const Variant& index) {
        // The type of the index chooses the lookup, so the string "1" is sought as a field name
        // and never taken as a position.
        if (index.isString()) {
            for (auto& f : m_fields) {
                // Reads the name through the automation property, as an outside caller would, and
                // compares without regard to case: "entr_id" finds ENTR_ID.
                if (kt::equalsNoCase(f->get("Name").toUtf8(), index.toUtf8())) return f;
            }
            // The raise ends the lookup; an unknown name must not fall through to the numeric
            // conversion below.
            kt::raise(kt::vbErrorHr(3265), "在对应所需名称或序数的集合中，未找到项目。", "ADODB.Fields");
        }
        const std::int32_t i = index.toI4();
        // Positions count from 0, so with two fields 0 and 1 are valid while -1 and 2 raise a bad
        // index.
        if (i < 0 || i >= static_cast<std::int32_t>(m_fields.size())) kt::raise(kt::DISP_E_BADINDEX);
        return m_fields[static_cast<std::size_t>(i)];
    }
    std::vector<kt::Ref<Field>> m_fields;
};

// --- Probe --------------------------------------------------------------------------------

class Probe : public kt::Dispatch {
public:
    // Declares the members as a table of dispids, parameter lists and lambdas. Handlers see
    // arguments in declared order, and assigning to the slot of a ref parameter is how a result
    // goes back: Twice turns 21 into 42 in the caller's variable, and Swap exchanges two of them.
    // An indexed put finds its new value after the indexes, so Cell(row, col) stores a[2].
    static const kt::TypeInfo& info() {
        using kt::in;
        using kt::opt;
        using kt::ref;
        static const kt::TypeInfo t = kt::Members<Probe>("_Probe", kIidProbe)
            .prop("Value", 0, kt::VT_VARIANT, [](Probe& s) { return s.m_value; },
                  [](Probe& s, Variant& v) { s.m_value = v; })
            .method("Echo", 1, {in("value", kt::VT_VARIANT)}, kt::VT_VARIANT, [](Probe&, Args a) { return a[0]; })
            .method("Describe", 2, {opt("value", kt::VT_VARIANT)}, kt::VT_BSTR,
                    [](Probe&, Args a) { return Variant(describe(a[0])); })
            .sub("Twice", 3, {ref("number", kt::VT_I4)}, [](Probe&, Args a) { a[0] = Variant(a[0].i4() * 2); })
            .method("Greet", 4, {in("name", kt::VT_BSTR), opt("greeting", kt::VT_BSTR, Variant("你好"))}, kt::VT_BSTR,
                    [](Probe&, Args a) { return Variant(a[1].bstr().utf8() + ", " + a[0].bstr().utf8()); })
            .get("Secret", 5, kt::VT_BSTR, [](Probe&) { return Variant("hidden member"); })
            .hidden()
            .sub("Fail", 6, {in("number", kt::VT_I4), opt("description", kt::VT_BSTR, Variant(""))},
                 [](Probe&, Args a) { kt::raiseVb(a[0].i4(), a[1].bstr().utf8(), kSource); })
            .method("Bytes", 7, {in("count", kt::VT_I4)}, kt::VT_VARIANT, [](Probe&, Args a) {
                // A negative count is raised to 0 and gives an empty byte array rather than a huge
                // allocation.
                std::vector<std::uint8_t> b(static_cast<std::size_t>(std::max(0, a[0].i4())));
                // The cast keeps the low eight bits, so the pattern starts again at 0 from index
                // 256.
                for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
                return Variant::bytes(std::move(b));
            })
            .method("BinaryString", 8, {in("hex", kt::VT_BSTR)}, kt::VT_BSTR,
                    [](Probe&, Args a) { return Variant(kt::BStr::fromBytes(fromHex(a[0].bstr().utf8()))); })
            .method("Change", 9, {in("text", kt::VT_BSTR)}, kt::VT_BSTR,
                    [](Probe& s, Args a) { return Variant(s.change(a[0].bstr())); })
            .get("Child", 10, kt::VT_DISPATCH, [](Probe&) {
                // Each read makes a new Probe, so a value set on one child is gone when Child is
                // read again.
                kt::Ref<Probe> p(new Probe);
                p->m_value = Variant("child");
                return Variant(p);
            })
            .get("Fields", 11, kt::VT_DISPATCH, [](Probe&) { return Variant(kt::Ref<Fields>(new Fields)); })
            .sub("Swap", 12, {ref("a", kt::VT_VARIANT), ref("b", kt::VT_VARIANT)}, [](Probe&, Args a) { std::swap(a[0], a[1]); })
            .method("AddDays", 13, {in("date", kt::VT_DATE), in("days", kt::VT_I4)}, kt::VT_DATE,
                    [](Probe&, Args a) { return Variant::date(a[0].dateValue() + a[1].i4()); })
            .method("Callback", 14, {in("fn", kt::VT_DISPATCH), opt("arg", kt::VT_VARIANT, Variant())}, kt::VT_VARIANT,
                    [](Probe&, Args a) {
                        // Takes any automation object; for a script function this is the
                        // ScriptObject that wraps it, whose default member calls the function. A
                        // null reference has to be refused before the call through it.
                        kt::Dispatch* fn = a[0].dispatch();
                        if (!fn) kt::raiseVb(kt::vberr::ObjectRequired);
                        Variant args[1] = {a[1]};
                        // The callback's return value becomes the result of Callback, and an
                        // exception raised in it passes on to the caller.
                        return fn->invoke(kt::DISPID_VALUE, kt::InvokeKind::Method, Args(args));
                    })
            .sub("Tick", 15, {in("count", kt::VT_I4)}, [](Probe& s, Args a) {
                // Counts from 1 to the given number inclusive, so a count of 3 fires with 1, 2 and
                // 3, and zero or less fires nothing. The index goes by value, so handlers cannot
                // alter the loop.
                for (std::int32_t i = 1; i <= a[0].i4(); ++i) {
                    Variant args[1] = {Variant(i)};
                    s.fire(2, Args(args));
                }
            })
            .method("Omitted", 16, {opt("value", kt::VT_VARIANT)}, kt::VT_BOOL,
                    [](Probe&, Args a) { return Variant(a[0].isMissing()); })
            .prop("Name", 17, kt::VT_BSTR, [](Probe& s) { return Variant(s.m_name); },
                  [](Probe& s, Variant& v) { s.m_name = v.bstr(); })
            // Cell(row, col): an indexed read-write property, as a grid's TextMatrix.
            .getIndexed("Cell", 18, {in("row", kt::VT_I4), in("col", kt::VT_I4)}, kt::VT_VARIANT,
                        [](Probe& s, Args a) { return s.m_cells[{a[0].i4(), a[1].i4()}]; })
            .putIndexed("Cell", 18, {in("row", kt::VT_I4), in("col", kt::VT_I4)}, kt::VT_VARIANT,
                        [](Probe& s, Args a) { s.m_cells[{a[0].i4(), a[1].i4()}] = a[2]; })
            .events("_ProbeEvents", kDiidProbeEvents,
                    {{"OnChange", 1, {ref("text", kt::VT_BSTR), ref("cancel", kt::VT_BOOL)}},
                     {"OnTick", 2, {in("index", kt::VT_I4)}}})
            .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }

private:
    /// Raises OnChange(text, cancel) and goes on with what the handlers left.
    kt::BStr change(const kt::BStr& text) {
        // Both locals must outlive the fire call, because the arguments are references to them and
        // handlers write their answers there.
        Variant t(text), cancel(false);
        Variant args[2] = {Variant::byRef(&t), Variant::byRef(&cancel)};
        fire(1, Args(args));
        // Cancel is looked at first, so a handler that sets it wins over any change to the text.
        // With no handler attached the text comes back unchanged.
        if (cancel.toBool()) return kt::BStr("cancelled");
        return t.toBStr();
    }

    Variant m_value;
    kt::BStr m_name = kt::BStr("probe");
    // Keyed by row, then column. The getter uses operator[], so reading a cell that was never set
    // adds a default Variant for it and returns that.
    std::map<std::pair<std::int32_t, std::int32_t>, Variant> m_cells;
};

// --- Panel ------------------------------------------------------------------------------

/// A control: a text box, a button and a status label on a surface in pixels.
/// Clicking the button raises OnOk(text) with the text box's text by reference and
/// shows what the handler left in the label.
class Panel : public kt::Dispatch, public kt::forms::ControlSurface {
public:
    // Builds the surface and its three children, keeping plain pointers to them. They are usable
    // as long as m_surface holds the surface, so it is created first.
    Panel() : m_surface(kt::forms::UserControl::create("KtHostPanel", kt::forms::ScaleMode::Pixels)) {
        m_surface->setLibraryName(kSource);
        m_text = &m_surface->add<kt::forms::TextBox>("txtName");
        m_text->move(8, 8, 160, 24);
        m_ok = &m_surface->add<kt::forms::CommandButton>("cmdOk");
        m_ok->setCaption("确定");
        m_ok->move(176, 8, 64, 24);
        m_status = &m_surface->add<kt::forms::Label>("lblStatus");
        m_status->move(8, 40, 232, 20);
        // The handler captures this object, and the id it returns is kept so that the destructor
        // can remove it.
        m_click = m_ok->onClick.connect([this] { ok(); });
    }
    // The host may share the surface and keep it beyond this object, so the click handler must go
    // before its captured pointer dangles. m_surface is still held while this body runs, which
    // keeps m_ok valid.
    ~Panel() override { m_ok->onClick.disconnect(m_click); }

    static const kt::TypeInfo& info() {
        using kt::in;
        using kt::opt;
        // Status can only be read, so a page learns from it what the last click left. Text works
        // directly on the text box, and Ask returns the message box's answer as a number.
        static const kt::TypeInfo t = kt::Members<Panel>("_Panel", kIidPanel)
            .get("Status", 1, kt::VT_BSTR, [](Panel& s) { return Variant(s.m_status->caption()); })
            .prop("Text", 2, kt::VT_BSTR, [](Panel& s) { return Variant(s.m_text->text()); },
                  [](Panel& s, Variant& v) { s.m_text->setText(v.bstr().utf8()); })
            .method("Ask", 3, {in("prompt", kt::VT_BSTR), opt("style", kt::VT_I4, Variant(std::int32_t{36}))}, kt::VT_I4,
                    [](Panel& s, Args a) {
                        return Variant(static_cast<std::int32_t>(kt::forms::msgBox(s.m_surface.get(), a[0].bstr().utf8(), a[1].i4())));
                    })
            .method("PickFile", 4, {}, kt::VT_BSTR, [](Panel& s, Args) {
                kt::forms::FileDialogRequest r;
                r.owner = s.m_surface.get();
                r.filters = kt::forms::parseFileFilter("Tiff Image Files |*.tif|");
                // A dialog closed without a choice gives an empty result, which PickFile returns
                // as an empty string; otherwise only the first chosen file is returned.
                auto chosen = kt::forms::showFileDialog(r);
                return Variant(chosen ? chosen->files.front() : std::string());
            })
            .events("_PanelEvents", kDiidPanelEvents, {{"OnOk", 1, {kt::ref("text", kt::VT_BSTR)}}})
            .build();
        return t;
    }
    const kt::TypeInfo& typeInfo() const override { return info(); }
    // Returns shared ownership, so the caller can keep the surface alive independently of the
    // Panel.
    std::shared_ptr<kt::forms::UserControl> userControl() override { return m_surface; }

private:
    void ok() {
        // Handlers get a reference to this copy, not to the text box. What they write shows up in
        // the label, while the box keeps what the user typed.
        Variant text(m_text->text());
        Variant args[1] = {Variant::byRef(&text)};
        // The label is set from the variable after this call returns, so it shows the text the
        // handlers left, or the original text if none is attached.
        fire(1, Args(args));
        m_status->setCaption(text.toUtf8());
    }

    // The only owning member of the four; the three pointers below lead to controls added to this
    // surface.
    std::shared_ptr<kt::forms::UserControl> m_surface;
    kt::forms::TextBox* m_text = nullptr;
    kt::forms::CommandButton* m_ok = nullptr;
    kt::forms::Label* m_status = nullptr;
    kt::forms::Event<>::Id m_click = 0;
};

// --- the server ----------------------------------------------------------------------------

kt::ServerModule& hostTestModule() {
    // Built on the first call and kept for the life of the process. Each factory lambda returns a
    // new object, so two created Probes share no values, names or cells.
    static kt::ServerModule m{
        "KtHostTest.dll",
        {kLibidKtHostTest, "KtHostTest", "1.0", "kthost test objects"},
        {{kClsidProbe, "KtHostTest.Probe", "Probe", &Probe::info(), [] { return kt::Ref<kt::Dispatch>(new Probe); }},
         {kClsidPanel, "KtHostTest.Panel", "Panel", &Panel::info(), [] { return kt::Ref<kt::Dispatch>(new Panel); },
          true}}};
    return m;
}

}  // namespace kthosttest

// Given the function rather than the module itself, so the table is built when it is first asked
// for and not during static initialisation.
KT_DEFINE_SERVER(kthosttest::hostTestModule)
