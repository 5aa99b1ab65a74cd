/*
 * Reads and writes text files by calling numbered members of a COM object. The constructor either
 * binds the interface or throws, so both operations use the pointer unchecked. Each wraps its
 * strings in local Variants and returns the call's result as a string.
 */
#include "textfiles.h"

#include "common/comerror.h"
#include "common/convert.h"
#include "common/server.h"
#include "fileaccess/guids.h"

namespace kt::viewctl {

namespace {
// The interface of _KtFileSys the viewer was built against.
const Guid& boundInterface() { return fileaccess::kIidKtFileSysV3; }
}  // namespace

TextFiles::TextFiles() : m_object(createObject(fileaccess::kClsidKtFileSys.toString())) {
    Object* itf = m_object ? m_object->queryInterface(boundInterface()) : nullptr;
    m_interface = itf ? itf->asDispatch() : nullptr;
    // A null object, a refused interface and a missing dispatch all end here.
    if (!m_interface) raise(E_NOINTERFACE);
}

std::string TextFiles::write(const std::string& fileName, const std::string& text) {
    Variant name(fileName), data(text);
    Variant args[] = {Variant::byRef(&name), Variant::byRef(&data)};
    return CStr(m_interface->invoke(kWriteTxtFile, InvokeKind::Method, Args(args)));
}

std::string TextFiles::read(const std::string& fileName, std::string& text) {
    Variant name(fileName), data(text);
    Variant args[] = {Variant::byRef(&name), Variant::byRef(&data)};
    const Variant result = m_interface->invoke(kReadTxtFile, InvokeKind::Method, Args(args));
    // Runs whatever the result says; if the call left `data` alone, the caller's own text comes
    // back.
    text = CStr(data);
    return CStr(result);
}

}  // namespace kt::viewctl
