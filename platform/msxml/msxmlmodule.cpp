/*
 * Describes one document class under three ProgIDs and registers them with the process on request.
 * The entries share a type description and a factory, which is not told which ProgID was asked
 * for.
 */
#include "platform/msxml/msxmlmodule.h"

#include "platform/msxml/domdocument.h"
#include "platform/msxml/guids.h"

namespace kt::msxml {

namespace {

kt::ClassEntry documentClass(const kt::Guid& clsid, const char* progId) {
    return {clsid, progId, "XML DOM Document", &DomDocument::info(),
            [] { return kt::Ref<kt::Dispatch>(DomDocument::create()); }, false, "Apartment"};
}

}  // namespace

kt::ServerModule& msxmlModule() {
    // One static behind a reference, so the server file and in-process registration use the same
    // class list.
    static kt::ServerModule m{"ktmsxml.dll",
                              {kLibidKtMsxml, "KtMsxml", "3.0", "XML DOM stand-in on libxml2"},
                              {documentClass(kClsidDomDocument, "MSXML2.DOMDocument"),
                               documentClass(kClsidDomDocument30, "MSXML2.DOMDocument.3.0"),
                               documentClass(kClsidXmlDom, "Microsoft.XMLDOM")}};
    return m;
}

void registerMsxmlInProcess() {
    for (const kt::ClassEntry& c : msxmlModule().classes) kt::registerInProcess(c);
}

}  // namespace kt::msxml
