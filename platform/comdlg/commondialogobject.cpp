/*
 * Puts a scriptable face on the forms dialog model. The show methods go through run, which turns
 * framework errors into automation errors, and info builds the dispatch table by which callers
 * reach properties and methods. Property values live in m_dialog, so what a caller puts is there
 * for the next show, and what a dialog writes back is there for the next get; PrinterDefault alone
 * is kept in the object itself. The printer dialog also needs work around the show: the printer
 * list is fetched before it, and the process's current printer may change after it.
 */
#include "commondialogobject.h"

#include "common/comerror.h"
#include "guids.h"
#include "platform/forms/error.h"
#include "printerchoice.h"

namespace kt::comdlg {

// Errors of the framework below (a malformed filter, a scripted answer that does not
// fit) become automation errors; the cancel error passes as it is.
template <class F>
void CommonDialogObject::run(F&& show) {
    try {
        show();
    } catch (const kt::ComError&) {
        throw;
    } catch (const kt::forms::FormsError& e) {
        kt::raiseVb(kt::vberr::InvalidPropertyValue, std::string("无效属性值：") + e.what(), "CommonDialog");
    }
}

void CommonDialogObject::showOpen() {
    run([&] { m_dialog.showOpen(); });
}

void CommonDialogObject::showSave() {
    run([&] { m_dialog.showSave(); });
}

void CommonDialogObject::showColor() {
    run([&] { m_dialog.showColor(); });
}

void CommonDialogObject::showPrinter() {
    // Fetched again for each show, so a change of KT_PRINTER or of the queues since the last one
    // counts. The current printer replaces whatever name an earlier show left in m_dialog.printer.
    const PrinterChoice choice = availablePrinters();
    m_dialog.printers = choice.printers;
    m_dialog.printer = choice.current;
    bool accepted = false;
    run([&] { accepted = m_dialog.showPrinter(); });
    // Not reached when run throws, so a cancel raised as an error or a refused answer leaves the
    // process's printer alone. The name can be empty where no printers are listed.
    if (accepted && m_printerDefault && !m_dialog.printer.empty()) makeCurrentPrinter(m_dialog.printer);
}

void CommonDialogObject::setAction(std::int16_t action) {
    switch (action) {
    case 1: showOpen(); break;
    case 2: showSave(); break;
    case 3: showColor(); break;
    case 5: showPrinter(); break;
    case 4:
    case 6: kt::raiseVb(kt::vberr::InvalidCall, "无效的过程调用：本对话框组件不提供字体和帮助对话框", "CommonDialog");
    // Cases 4 and 6 above need no break, since raiseVb leaves by exception and never falls through
    // to here.
    default: kt::raiseVb(kt::vberr::InvalidPropertyValue, "无效属性值：Action " + std::to_string(action), "CommonDialog");
    }
}

namespace {

using O = CommonDialogObject;

void text(kt::Members<O>& m, const char* name, kt::DispId id, std::string kt::forms::CommonDialog::*field) {
    m.prop(
        name, id, kt::VT_BSTR, [field](O& s) { return kt::Variant(s.model().*field); },
        [field](O& s, kt::Variant& v) { s.model().*field = v.toUtf8(); });
}

// The model holds an int while the property is 16 bits wide; puts go through v.i2(), so a value
// stored by a caller survives the cast in the getter.
void i2(kt::Members<O>& m, const char* name, kt::DispId id, int kt::forms::CommonDialog::*field) {
    m.prop(
        name, id, kt::VT_I2, [field](O& s) { return kt::Variant(static_cast<std::int16_t>(s.model().*field)); },
        [field](O& s, kt::Variant& v) { s.model().*field = v.i2(); });
}

}  // namespace

const kt::TypeInfo& CommonDialogObject::info() {
    // Built once, on the first call, and kept for the life of the process, so the returned
    // reference stays valid.
    static const kt::TypeInfo t = [] {
        kt::Members<O> m("ICommonDialog", kIidCommonDialog);
        m.help("Common dialogs: open, save, colour and printer");
        m.put("Action", 1, kt::VT_I2, [](O& s, kt::Variant& v) { s.setAction(v.i2()); });
        m.prop("CancelError", 2, kt::VT_BOOL, [](O& s) { return kt::Variant(s.model().cancelError); },
               [](O& s, kt::Variant& v) { s.model().cancelError = v.boolValue(); });
        // Only the low 24 bits of a put are kept: 0x120000FF is stored, and read back, as
        // 0x0000FF.
        m.prop("Color", 3, kt::VT_I4, [](O& s) { return kt::Variant(static_cast<std::int32_t>(s.model().color)); },
               [](O& s, kt::Variant& v) { s.model().color = static_cast<kt::forms::Color>(v.i4()) & 0xFFFFFF; });
        i2(m, "Copies", 4, &kt::forms::CommonDialog::copies);
        text(m, "DefaultExt", 5, &kt::forms::CommonDialog::defaultExt);
        text(m, "DialogTitle", 6, &kt::forms::CommonDialog::dialogTitle);
        text(m, "FileName", 7, &kt::forms::CommonDialog::fileName);
        m.get("FileTitle", 8, kt::VT_BSTR, [](O& s) { return kt::Variant(s.model().fileTitle); });
        text(m, "Filter", 9, &kt::forms::CommonDialog::filter);
        i2(m, "FilterIndex", 10, &kt::forms::CommonDialog::filterIndex);
        m.prop("Flags", 11, kt::VT_I4, [](O& s) { return kt::Variant(static_cast<std::int32_t>(s.model().flags)); },
               [](O& s, kt::Variant& v) { s.model().flags = v.i4(); });
        i2(m, "FromPage", 12, &kt::forms::CommonDialog::fromPage);
        i2(m, "ToPage", 13, &kt::forms::CommonDialog::toPage);
        i2(m, "Min", 14, &kt::forms::CommonDialog::min);
        i2(m, "Max", 15, &kt::forms::CommonDialog::max);
        text(m, "InitDir", 16, &kt::forms::CommonDialog::initDir);
        m.prop("PrinterDefault", 17, kt::VT_BOOL, [](O& s) { return kt::Variant(s.printerDefault()); },
               [](O& s, kt::Variant& v) { s.setPrinterDefault(v.boolValue()); });
        m.sub("ShowOpen", 18, {}, [](O& s, kt::Args) { s.showOpen(); });
        m.sub("ShowSave", 19, {}, [](O& s, kt::Args) { s.showSave(); });
        m.sub("ShowColor", 20, {}, [](O& s, kt::Args) { s.showColor(); });
        m.sub("ShowPrinter", 21, {}, [](O& s, kt::Args) { s.showPrinter(); });
        // The device name of the printer the printer dialog chose last.
        m.get("PrinterName", 22, kt::VT_BSTR, [](O& s) { return kt::Variant(s.model().printer); });
        return m.build();
    }();
    return t;
}

}  // namespace kt::comdlg
