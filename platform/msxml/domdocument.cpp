// DomDocument.
//
// Contents:
//   member table         - node members plus the document's own
//   loading and saving   - loadXML, load, save, parseError
//   node factories       - createElement and the other create* members
//   properties           - setProperty, getProperty
#include "platform/msxml/domdocument.h"

#include <libxml/valid.h>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/msxml/detail/nodemembers.h"
#include "platform/msxml/detail/xmltext.h"
#include "platform/msxml/detail/xpath.h"
#include "platform/msxml/domparseerror.h"
#include "platform/msxml/guids.h"

namespace kt::msxml {

namespace {

constexpr const char* kSource = "msxml3.dll";

[[noreturn]] void fail(const std::string& text, kt::HRESULT hr = kt::E_FAIL) { kt::raise(hr, text, kSource); }

// Compares in the length of `prefix`, after making sure `s` is at least that long, so a short path
// such as "ft" fails the test for "ftp:" without reading past its end.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && kt::equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// Refuses a name before a node is made from it. xmlValidateQName returns 0 for a valid qualified
// name, and its second argument 0 forbids blanks around the name. The copy supplies the
// terminating zero that libxml2 needs, which a string_view does not promise.
void checkName(std::string_view name) {
    const std::string n(name);
    if (n.empty() || xmlValidateQName(detail::xc(n.c_str()), 0) != 0) fail("名称“" + n + "”不是有效的 XML 名称。");
}

// Runs a libxml2 constructor and wraps its result. Those constructors report lack of memory by
// returning null, which has to become an exception here, before wrap looks at the kind of the
// node.
template <class F>
Ref<DomNode> created(F make) {
    xmlNodePtr n = make();
    if (!n) throw std::bad_alloc();
    return DomNode::wrap(n);
}

// Properties a caller may set that change nothing here (network and script
// options this service never offers, parser tuning).
constexpr const char* kAcceptedProperties[] = {
    "ServerHTTPRequest", "NewParser", "AllowDocumentFunction", "AllowXsltScript", "MaxXMLSize", "MaxElementDepth",
    "ForcedResync", "ResolveExternals", "ValidateOnParse", "UseInlineSchema", "MultipleErrorMessages",
};

// The gate shared by setProperty and getProperty: a name outside the list raises E_INVALIDARG in
// both, and letter case does not matter.
bool isAccepted(std::string_view name) {
    for (const char* p : kAcceptedProperties) {
        if (kt::equalsNoCase(name, p)) return true;
    }
    return false;
}

}  // namespace

// The table is built on the first call and shared by all documents. The node members go in first,
// then those of the document, each with its fixed dispatch number.
const kt::TypeInfo& DomDocument::info() {
    using kt::Args;
    using kt::Variant;
    using detail::str;
    static const kt::TypeInfo t = [] {
        kt::Members<DomDocument> m("IXMLDOMDocument", kIidDomDocument);
        m.olderIids({kIidDomNode});
        detail::addNodeMembers(m);
        detail::addGetElementsByTagName(m);
        // A document loads completely inside load or loadXML. That is why readyState answers a
        // constant 4 and abort has nothing to do.
        m.get("documentElement", 100, kt::VT_DISPATCH, [](DomDocument& s) { return Variant(s.documentElement()); })
            .put("documentElement", 100, kt::VT_DISPATCH,
                 [](DomDocument& s, Variant& v) { s.setDocumentElement(DomNode::required(v)); },
                 kt::InvokeKind::PropertyPutRef)
            .method("createElement", 101, {kt::in("tagName", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) { return Variant(s.createElement(str(a, 0))); })
            .method("createTextNode", 102, {kt::in("data", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) { return Variant(s.createTextNode(str(a, 0))); })
            .method("createComment", 103, {kt::in("data", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) { return Variant(s.createComment(str(a, 0))); })
            .method("createCDATASection", 104, {kt::in("data", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) { return Variant(s.createCDATASection(str(a, 0))); })
            .method("createProcessingInstruction", 105, {kt::in("target", kt::VT_BSTR), kt::in("data", kt::VT_BSTR)},
                    kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) { return Variant(s.createProcessingInstruction(str(a, 0), str(a, 1))); })
            .method("createAttribute", 106, {kt::in("name", kt::VT_BSTR)}, kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) { return Variant(s.createAttribute(str(a, 0))); })
            .method("createNode", 107,
                    {kt::in("type", kt::VT_VARIANT), kt::in("name", kt::VT_BSTR), kt::opt("namespaceURI", kt::VT_BSTR, Variant(""))},
                    kt::VT_DISPATCH,
                    [](DomDocument& s, Args a) {
                        // The type may come as a number or as a name. A name that matches nothing
                        // leaves 0, which createNode refuses in its default branch.
                        int type = 0;
                        if (a[0].isString()) {
                            // The index of a name is its node type number, so "comment" gives 8.
                            // Places 5 and 6 are blank because createNode does not make those
                            // kinds; an empty name matches them, ends as 6 and is refused like the
                            // rest.
                            static constexpr const char* kNames[] = {"", "element", "attribute", "text", "cdatasection", "",
                                                                     "", "processinginstruction", "comment"};
                            const std::string name = a[0].bstr().utf8();
                            for (int i = 1; i <= 8; ++i) {
                                if (kt::equalsNoCase(name, kNames[i])) type = i;
                            }
                        } else {
                            type = kt::changeType(a[0], kt::VT_I4).i4();
                        }
                        return Variant(s.createNode(type, str(a, 1), str(a, 2)));
                    })
            .method("loadXML", 108, {kt::in("bstrXML", kt::VT_BSTR)}, kt::VT_BOOL,
                    [](DomDocument& s, Args a) { return Variant(s.loadXML(str(a, 0))); })
            .method("load", 109, {kt::in("xmlSource", kt::VT_VARIANT)}, kt::VT_BOOL,
                    [](DomDocument& s, Args a) { return Variant(s.load(a[0])); })
            .sub("save", 110, {kt::in("destination", kt::VT_VARIANT)}, [](DomDocument& s, Args a) { s.save(a[0]); })
            .get("parseError", 111, kt::VT_DISPATCH, [](DomDocument& s) { return Variant(s.parseError()); })
            .prop("preserveWhiteSpace", 112, kt::VT_BOOL, [](DomDocument& s) { return Variant(s.preserveWhiteSpace()); },
                  [](DomDocument& s, Variant& v) { s.setPreserveWhiteSpace(v.boolValue()); })
            .prop("async", 113, kt::VT_BOOL, [](DomDocument& s) { return Variant(s.settings().async); },
                  [](DomDocument& s, Variant& v) { s.settings().async = v.boolValue(); })
            .prop("validateOnParse", 114, kt::VT_BOOL, [](DomDocument& s) { return Variant(s.settings().validateOnParse); },
                  [](DomDocument& s, Variant& v) { s.settings().validateOnParse = v.boolValue(); })
            .prop("resolveExternals", 115, kt::VT_BOOL,
                  [](DomDocument& s) { return Variant(s.settings().resolveExternals); },
                  [](DomDocument& s, Variant& v) { s.settings().resolveExternals = v.boolValue(); })
            .get("readyState", 116, kt::VT_I4, [](DomDocument&) { return Variant(std::int32_t(4)); })
            .get("url", 117, kt::VT_BSTR, [](DomDocument& s) { return Variant(s.url()); })
            .sub("setProperty", 118, {kt::in("name", kt::VT_BSTR), kt::in("value", kt::VT_VARIANT)},
                 [](DomDocument& s, Args a) { s.setProperty(str(a, 0), a[1]); })
            .method("getProperty", 119, {kt::in("name", kt::VT_BSTR)}, kt::VT_VARIANT,
                    [](DomDocument& s, Args a) { return s.getProperty(str(a, 0)); })
            .get("doctype", 121, kt::VT_DISPATCH,
                 [](DomDocument& s) {
                     // xmlDtd begins with the same fields as xmlNode, which is what makes the cast
                     // valid. A document without a DTD gives a null object.
                     xmlDtdPtr dtd = s.xmlDocument()->intSubset;
                     return Variant(dtd ? DomNode::wrap(reinterpret_cast<xmlNodePtr>(dtd)) : Ref<DomNode>());
                 })
            .sub("abort", 122, {}, [](DomDocument&, Args) {})
            .method("nodeFromID", 123, {kt::in("idString", kt::VT_BSTR)}, kt::VT_DISPATCH, [](DomDocument& s, Args a) {
                const std::string id = str(a, 0);
                // libxml2 records the attribute that carries the ID, while the caller wants the
                // element, hence the step to the parent. An unknown ID, or an attribute that
                // stands in no element, gives a null object.
                xmlAttrPtr attr = xmlGetID(s.xmlDocument(), detail::xc(id.c_str()));
                return Variant(attr && attr->parent ? DomNode::wrap(attr->parent) : Ref<DomNode>());
            });
        return m.build();
    }();
    return t;
}

Ref<DomDocument> DomDocument::create() {
    return Ref<DomDocument>(new DomDocument(detail::newDocument(detail::DocSettings{})));
}

// m_error and m_properties live in the wrapper and not in the tree, so a second wrapper of the
// same document starts with both empty.
Ref<DomDocument> DomDocument::wrapDocument(xmlDocPtr doc) { return Ref<DomDocument>(new DomDocument(doc)); }

// Points this wrapper at another tree. Wrappers of nodes from the earlier content have handles of
// their own and stay on that content.
void DomDocument::replaceContent(xmlDocPtr doc) { m_node = detail::NodeHandle(reinterpret_cast<xmlNodePtr>(doc)); }

// --- loading and saving ---------------------------------------------------------------

bool DomDocument::loadBytes(std::string_view bytes, detail::InputEncoding encoding, const std::string& url) {
    // The common end of loadXML and of loading from bytes or a file. The settings are passed in so
    // that the new tree is parsed under the rules this object already has.
    detail::ParseResult r = detail::parseDocument(bytes, encoding, settings(), url);
    if (!r.doc) {
        m_error = std::move(r.error);
        // A failed parse must not leave the previous content in place. The argument is evaluated
        // before the handle changes, so the empty document still receives the current settings.
        replaceContent(detail::newDocument(settings()));
        return false;
    }
    m_error = {};
    replaceContent(r.doc);
    return true;
}

// The text is known to be UTF-8 here, so the encoding is stated rather than detected, and there is
// no URL to record.
bool DomDocument::loadXML(std::string_view utf8) { return loadBytes(utf8, detail::InputEncoding::Utf8, {}); }

// Tries the kinds of source in turn: byte array, document, then string. An argument of the wrong
// kind throws, whereas a source that cannot be read or parsed returns false and leaves its reason
// in m_error.
bool DomDocument::load(const kt::Variant& source) {
    // Gives failures that occur before parsing the same outcome as a parse error: error details
    // filled in, an empty document, and false. The error is reset first so that no position or
    // text of an earlier failure remains.
    auto failWith = [&](kt::HRESULT code, std::string reason, std::string url) {
        m_error = {};
        m_error.errorCode = code;
        m_error.reason = std::move(reason);
        m_error.url = std::move(url);
        replaceContent(detail::newDocument(settings()));
        return false;
    };
    if (source.isByteArray()) {
        const auto& b = source.array()->byteData();
        return loadBytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()),
                         detail::InputEncoding::Detect, {});
    }
    // This test has to follow the one for byte arrays and precede the one for strings. A node that
    // is not a document is an error of the caller and throws.
    if (DomNode* node = DomNode::from(source)) {
        if (!detail::isDocument(node->xmlNode())) fail("参数不是 XML 文档。", kt::E_INVALIDARG);
        // The deep copy is complete before the content is replaced, so a document can be loaded
        // from itself. Later changes to the source do not show here.
        xmlDocPtr copy = xmlCopyDoc(node->xmlDocument(), 1);
        if (!copy) throw std::bad_alloc();
        m_error = {};
        // The copy gets the settings of this document, not those of the source.
        replaceContent(detail::takeDocument(copy, settings()));
        return true;
    }
    if (!source.isString()) fail("参数不是文件路径、字节数组或 XML 文档。", kt::E_INVALIDARG);
    // `url` keeps the text as the caller gave it, for the error and for the document, while `path`
    // is rewritten below into something mapPath can take.
    const std::string url = source.bstr().utf8();
    std::string path = url;
    // Network addresses are refused before the path is mapped or a file is touched. The refusal is
    // an ordinary failed load, so the caller sees false and E_ACCESSDENIED in parseError.
    if (startsWithNoCase(path, "http:") || startsWithNoCase(path, "https:") || startsWithNoCase(path, "ftp:")) {
        return failWith(kt::E_ACCESSDENIED, "不允许从网络加载文档。", url);
    }
    if (startsWithNoCase(path, "file://")) {
        path.erase(0, 7);
        // file:///C:/x names the drive after the third slash.
        if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
    }
    std::string bytes;
    std::filesystem::path file;
    // A path that mapPath rejects counts as a failed load, with the code and text of the exception
    // passed on.
    try {
        file = kt::mapPath(path);
    } catch (const kt::ComError& e) {
        return failWith(e.hr, e.description, url);
    }
    try {
        bytes = kt::readWholeFile(file);
    } catch (const kt::ComError& e) {
        // A missing file and a missing folder are reported alike; other read errors share the
        // second code.
        if (e.hr == kt::vbErrorHr(kt::vberr::FileNotFound) || e.hr == kt::vbErrorHr(kt::vberr::PathNotFound)) {
            return failWith(kt::hresult(0x80070002), "系统找不到指定的文件。", url);
        }
        return failWith(kt::hresult(0x8007001E), "系统无法读取指定的文件。", url);
    }
    // The encoding of a file is unknown until its bytes are looked at, hence Detect.
    return loadBytes(bytes, detail::InputEncoding::Detect, url);
}

// Unlike load, this has no result to return, so errors reach the caller as exceptions, those of
// mapPath included.
void DomDocument::save(const kt::Variant& destination) {
    if (DomNode* node = DomNode::from(destination)) {
        if (!detail::isDocument(node->xmlNode())) fail("参数不是 XML 文档。", kt::E_INVALIDARG);
        // The copy exists before the target changes, so saving a document into itself works too.
        xmlDocPtr copy = xmlCopyDoc(xmlDocument(), 1);
        if (!copy) throw std::bad_alloc();
        // The cast holds because DomNode::wrap makes a DomDocument for a document node and rewrap
        // refuses to move a wrapper to or from one.
        auto& target = dynamic_cast<DomDocument&>(*node);
        // For the target this amounts to a successful load: its old error is cleared and it keeps
        // its own settings.
        target.m_error = {};
        target.replaceContent(detail::takeDocument(copy, target.settings()));
        return;
    }
    if (!destination.isString()) fail("参数不是文件路径或 XML 文档。", kt::E_INVALIDARG);
    // The document is turned into bytes before writeFileAtomic is entered, so a failure while
    // serializing leaves an existing file alone.
    kt::writeFileAtomic(kt::mapPath(destination.bstr().utf8()), detail::documentBytes(xmlDocument()));
}

Ref<DomParseError> DomDocument::parseError() const { return Ref<DomParseError>(new DomParseError(m_error)); }

// --- the top element and node factories ---------------------------------------------

Ref<DomNode> DomDocument::documentElement() const {
    // The lookup passes over comments and processing instructions in front of the top element.
    xmlNodePtr root = xmlDocGetRootElement(xmlDocument());
    return root ? DomNode::wrap(root) : Ref<DomNode>();
}

// An old top element is replaced where it stands, which keeps the order of comments and processing
// instructions around it. Without one, the element is appended. Setting the present top element
// again changes nothing.
void DomDocument::setDocumentElement(DomNode& element) {
    if (element.nodeType() != NodeType::Element) fail("文档的顶级节点必须是元素。", kt::E_INVALIDARG);
    xmlNodePtr root = xmlDocGetRootElement(xmlDocument());
    if (root == element.xmlNode()) return;
    if (root) {
        Ref<DomNode> old = DomNode::wrap(root);
        replaceChild(element, *old);
    } else {
        appendChild(element);
    }
}

// A prefixed name is stored whole and no namespace is bound to it. createNode with a namespace URI
// is the way to get the name split and bound.
Ref<DomNode> DomDocument::createElement(std::string_view tagName) {
    checkName(tagName);
    const std::string name(tagName);
    return created([&] { return xmlNewDocNode(xmlDocument(), nullptr, detail::xc(name.c_str()), nullptr); });
}

// The length is passed along, so the text needs no terminating zero, and characters such as & and
// < are stored as they are.
Ref<DomNode> DomDocument::createTextNode(std::string_view data) {
    return created([&] { return xmlNewDocTextLen(xmlDocument(), detail::xc(data.data()), static_cast<int>(data.size())); });
}

// This libxml2 call takes no length, so the text is copied to get a terminating zero.
Ref<DomNode> DomDocument::createComment(std::string_view data) {
    const std::string text(data);
    return created([&] { return xmlNewDocComment(xmlDocument(), detail::xc(text.c_str())); });
}

Ref<DomNode> DomDocument::createCDATASection(std::string_view data) {
    return created([&] { return xmlNewCDataBlock(xmlDocument(), detail::xc(data.data()), static_cast<int>(data.size())); });
}

// Empty data is passed as null, which leaves the node without content; nodeValue still reads it as
// an empty string.
Ref<DomNode> DomDocument::createProcessingInstruction(std::string_view target, std::string_view data) {
    checkName(target);
    const std::string t(target), d(data);
    return created([&] { return xmlNewDocPI(xmlDocument(), detail::xc(t.c_str()), d.empty() ? nullptr : detail::xc(d.c_str())); });
}

// The attribute starts without a value and without a parent. DomNamedNodeMap::setNamedItem depends
// on the missing parent to tell that it is free to be attached.
Ref<DomNode> DomDocument::createAttribute(std::string_view name) {
    checkName(name);
    const std::string n(name);
    return created([&] { return reinterpret_cast<xmlNodePtr>(xmlNewDocProp(xmlDocument(), detail::xc(n.c_str()), nullptr)); });
}

// Text, CDATA and comment nodes ignore the name and start empty. Type numbers without a case, 0
// included, raise E_INVALIDARG.
Ref<DomNode> DomDocument::createNode(int type, std::string_view name, std::string_view namespaceUri) {
    switch (static_cast<NodeType>(type)) {
    case NodeType::Element: {
        Ref<DomNode> e = createElement(name);
        if (!namespaceUri.empty()) {
            const std::string qname(name), uri(namespaceUri);
            const auto colon = qname.find(':');
            const std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
            xmlNodePtr n = e->xmlNode();
            // Declares the namespace on the element itself. For "a:b" with "urn:x" the prefix is
            // "a", the name is then cut to "b", and the element is bound to the declaration.
            // Without a colon the prefix is null, which makes this a default namespace.
            xmlNsPtr ns = xmlNewNs(n, detail::xc(uri.c_str()), prefix.empty() ? nullptr : detail::xc(prefix.c_str()));
            if (!ns) throw std::bad_alloc();
            // createElement stored the whole qualified name. With a namespace bound the prefix
            // comes from the declaration, so leaving it in the name would write it twice.
            if (colon != std::string::npos) xmlNodeSetName(n, detail::xc(qname.substr(colon + 1).c_str()));
            xmlSetNs(n, ns);
        }
        return e;
    }
    case NodeType::Attribute: return createAttribute(name);
    case NodeType::Text: return createTextNode({});
    case NodeType::CData: return createCDATASection({});
    case NodeType::ProcessingInstruction: return createProcessingInstruction(name, {});
    case NodeType::Comment: return createComment({});
    default: fail("不支持创建此类型的节点。", kt::E_INVALIDARG);
    }
}

// --- properties ------------------------------------------------------------------------

void DomDocument::setProperty(std::string_view name, const kt::Variant& value) {
    // A reference, so the assignments below change the settings of the document directly.
    detail::DocSettings& s = settings();
    if (kt::equalsNoCase(name, "SelectionLanguage")) {
        const std::string lang = detail::textArg(value);
        // Stores the canonical spelling, so setting "xpath" reads back as "XPath".
        if (kt::equalsNoCase(lang, "XPath")) s.selectionLanguage = "XPath";
        else if (kt::equalsNoCase(lang, "XSLPattern")) s.selectionLanguage = "XSLPattern";
        else fail("不支持选择语言“" + lang + "”。", kt::E_INVALIDARG);
        return;
    }
    if (kt::equalsNoCase(name, "SelectionNamespaces")) {
        const std::string text = detail::textArg(value);
        // Parsing comes first because it throws on malformed text. In that case neither the pairs
        // nor the stored text has changed, and the two still agree.
        s.namespaces = detail::parseSelectionNamespaces(text);
        s.selectionNamespaces = text;
        return;
    }
    if (kt::equalsNoCase(name, "ProhibitDTD")) {
        s.prohibitDtd = kt::changeType(value, kt::VT_BOOL).boolValue();
        return;
    }
    if (!isAccepted(name)) fail("属性名称“" + std::string(name) + "”无效。", kt::E_INVALIDARG);
    // Keeps one entry per name regardless of case: setting "NewParser" and then "newparser"
    // overwrites the value and retains the first spelling.
    for (auto& [n, v] : m_properties) {
        if (kt::equalsNoCase(n, name)) {
            v = value;
            return;
        }
    }
    m_properties.emplace_back(std::string(name), value);
}

// The three properties with an effect are read from the settings, the accepted ones from the
// stored list.
kt::Variant DomDocument::getProperty(std::string_view name) const {
    const detail::DocSettings& s = settings();
    if (kt::equalsNoCase(name, "SelectionLanguage")) return kt::Variant(s.selectionLanguage);
    if (kt::equalsNoCase(name, "SelectionNamespaces")) return kt::Variant(s.selectionNamespaces);
    if (kt::equalsNoCase(name, "ProhibitDTD")) return kt::Variant(s.prohibitDtd);
    if (!isAccepted(name)) fail("属性名称“" + std::string(name) + "”无效。", kt::E_INVALIDARG);
    for (const auto& [n, v] : m_properties) {
        if (kt::equalsNoCase(n, name)) return v;
    }
    // An accepted name that has not been set gives an empty Variant instead of an error.
    return kt::Variant();
}

}  // namespace kt::msxml
