// DomNode.
//
// Contents:
//   member tables        - one per node kind
//   names and values     - nodeName, nodeValue, text, xml
//   navigation           - parent, children, siblings, attributes, owner
//   tree changes         - insertBefore, removeChild, replaceChild, cloneNode
//   selections           - selectNodes, selectSingleNode, getElementsByTagName
//   typed values         - dataType, nodeTypedValue
//   attributes           - getAttribute, setAttribute, removeAttribute
#include "platform/msxml/domnode.h"

#include <charconv>
#include <cstring>

#include <libxml/tree.h>

#include "common/convert.h"
#include "common/text.h"
#include "platform/msxml/detail/base64.h"
#include "platform/msxml/detail/nodemembers.h"
#include "platform/msxml/detail/xmltext.h"
#include "platform/msxml/detail/xpath.h"
#include "platform/msxml/guids.h"

namespace kt::msxml {

namespace {

constexpr const char* kSource = "msxml3.dll";
constexpr const char* kDatatypesUri = "urn:schemas-microsoft-com:datatypes";

[[noreturn]] void fail(const std::string& text, kt::HRESULT hr = kt::E_FAIL) { kt::raise(hr, text, kSource); }

// libxml2 uses null for absent names, prefixes and content; here they read as empty strings.
const char* cstr(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// The table for kinds without one of their own, such as document fragments, DTDs and entity
// references.
const kt::TypeInfo& nodeInfo() {
    static const kt::TypeInfo t = [] {
        kt::Members<DomNode> m("IXMLDOMNode", kIidDomNode);
        detail::addNodeMembers(m);
        return m.build();
    }();
    return t;
}

const kt::TypeInfo& elementInfo() {
    static const kt::TypeInfo t = [] {
        kt::Members<DomNode> m("IXMLDOMElement", kIidDomElement);
        m.olderIids({kIidDomNode});
        detail::addNodeMembers(m);
        detail::addElementMembers(m);
        detail::addGetElementsByTagName(m);
        return m.build();
    }();
    return t;
}

// Shared by text, CDATA and comment nodes, whose value is a single string.
const kt::TypeInfo& characterDataInfo() {
    static const kt::TypeInfo t = [] {
        kt::Members<DomNode> m("IXMLDOMCharacterData", kIidDomCharacterData);
        m.olderIids({kIidDomNode});
        detail::addNodeMembers(m);
        // length is taken from the BStr and not from the UTF-8 text, whose byte count differs for
        // non-ASCII characters. appendData reads the whole value, extends it and writes it back
        // through setNodeValue.
        m.prop("data", 50, kt::VT_BSTR, [](DomNode& s) { return kt::Variant(s.nodeValue().bstr().utf8()); },
               [](DomNode& s, kt::Variant& v) { s.setNodeValue(v.bstr().utf8()); })
            .get("length", 51, kt::VT_I4,
                 [](DomNode& s) { return kt::Variant(static_cast<std::int32_t>(s.nodeValue().bstr().length())); })
            .sub("appendData", 52, {kt::in("data", kt::VT_BSTR)},
                 [](DomNode& s, kt::Args a) { s.setNodeValue(s.nodeValue().bstr().utf8() + a[0].bstr().utf8()); });
        return m.build();
    }();
    return t;
}

const kt::TypeInfo& attributeInfo() {
    static const kt::TypeInfo t = [] {
        kt::Members<DomNode> m("IXMLDOMAttribute", kIidDomAttribute);
        m.olderIids({kIidDomNode});
        detail::addNodeMembers(m);
        // value is declared as a VARIANT, so its setter converts with textArg, where the
        // string-typed `data` members read the string directly.
        m.get("name", 60, kt::VT_BSTR, [](DomNode& s) { return kt::Variant(s.nodeName()); })
            .prop("value", 61, kt::VT_VARIANT, [](DomNode& s) { return s.nodeValue(); },
                  [](DomNode& s, kt::Variant& v) { s.setNodeValue(detail::textArg(v)); });
        return m.build();
    }();
    return t;
}

const kt::TypeInfo& processingInstructionInfo() {
    static const kt::TypeInfo t = [] {
        kt::Members<DomNode> m("IXMLDOMProcessingInstruction", kIidDomProcessingInstruction);
        m.olderIids({kIidDomNode});
        detail::addNodeMembers(m);
        m.get("target", 62, kt::VT_BSTR, [](DomNode& s) { return kt::Variant(s.nodeName()); })
            .prop("data", 63, kt::VT_BSTR, [](DomNode& s) { return kt::Variant(s.nodeValue().bstr().utf8()); },
                  [](DomNode& s, kt::Variant& v) { s.setNodeValue(v.bstr().utf8()); });
        return m.build();
    }();
    return t;
}

Ref<DomNode> wrapOrNull(xmlNodePtr n) { return n ? DomNode::wrap(n) : Ref<DomNode>(); }

// A text node holding exactly `text` (nothing parsed).
xmlNodePtr newText(xmlDocPtr doc, std::string_view text) {
    xmlNodePtr t = xmlNewDocTextLen(doc, detail::xc(text.data()), static_cast<int>(text.size()));
    if (!t) throw std::bad_alloc();
    return t;
}

// Empty text leaves the node without children rather than with an empty text node, so
// hasChildNodes is then false.
void replaceChildrenByText(xmlNodePtr n, std::string_view text) {
    detail::removeChildren(n);
    if (!text.empty()) detail::linkChild(n, newText(n->doc, text), nullptr);
}

// Entity references and DTDs can carry children in libxml2, but they count as closed here and
// insertBefore refuses to change them.
bool canHaveChildren(xmlNodePtr n) {
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        return true;
    default:
        return false;
    }
}

// Says whether the kinds fit together, and expects a parent that has passed canHaveChildren.
// Attributes, documents, fragments and DTDs are not accepted as children. The limit of one top
// element depends on the tree's content and is tested in insertBefore.
bool canBeChildOf(xmlNodePtr child, xmlNodePtr parent) {
    if (parent->type == XML_ATTRIBUTE_NODE) return child->type == XML_TEXT_NODE || child->type == XML_ENTITY_REF_NODE;
    if (detail::isDocument(parent)) {
        return child->type == XML_ELEMENT_NODE || child->type == XML_PI_NODE || child->type == XML_COMMENT_NODE;
    }
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        return true;
    default:
        return false;
    }
}

// Matches by namespace URI and local name, so the prefix is free: x:dt counts as long as x is
// bound to the datatypes namespace.
xmlAttrPtr dataTypeAttribute(xmlNodePtr n) {
    if (n->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
        if (a->ns && xmlStrEqual(a->ns->href, detail::xc(kDatatypesUri)) && xmlStrEqual(a->name, detail::xc("dt"))) return a;
    }
    return nullptr;
}

// Groups data type names by the conversion they need. Unknown is read and written as text, but
// setDataType refuses to declare it.
enum class TypedKind { Text, Base64, Hex, Int16, Int32, UInt8, Real32, Real64, Boolean, Unknown };

// Compares exact lower-case names, so callers lower-case the name first. Several names can share a
// kind: i1 and i2 both become Int16, and r8, float and number all become Real64.
TypedKind kindOf(const std::string& dt) {
    if (dt.empty() || dt == "string") return TypedKind::Text;
    if (dt == "bin.base64") return TypedKind::Base64;
    if (dt == "bin.hex") return TypedKind::Hex;
    if (dt == "i1" || dt == "i2") return TypedKind::Int16;
    if (dt == "int" || dt == "i4" || dt == "ui2" || dt == "ui4") return TypedKind::Int32;
    if (dt == "ui1") return TypedKind::UInt8;
    if (dt == "r4") return TypedKind::Real32;
    if (dt == "r8" || dt == "float" || dt == "number") return TypedKind::Real64;
    if (dt == "boolean") return TypedKind::Boolean;
    return TypedKind::Unknown;
}

// Being noreturn, this lets typedValue use a decoded value right after the test without another
// branch.
[[noreturn]] void badValue(const std::string& text, const std::string& dt) {
    std::string shown = text.size() > 40 ? text.substr(0, 40) + "…" : text;
    fail("无法将值“" + shown + "”分析为 " + dt + " 数据类型。");
}

// Strips the four characters that XML counts as white space. The result is a view into the
// caller's string and must not outlive it.
std::string_view trimmedView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The value of `text` as data type `dt`; throws when the text is no such value.
kt::Variant typedValue(const std::string& text, const std::string& dt) {
    // The trimmed view serves the numeric, binary and boolean kinds. Plain text is returned from
    // `text` itself, outer white space included.
    const std::string_view t = trimmedView(text);
    switch (kindOf(dt)) {
    case TypedKind::Base64: {
        auto bytes = detail::base64Decode(t);
        // An empty result means that the text is no valid encoding, which is an error and not an
        // empty byte array.
        if (!bytes) badValue(text, dt);
        return kt::Variant::bytes(std::move(*bytes));
    }
    case TypedKind::Hex: {
        auto bytes = detail::hexDecode(t);
        if (!bytes) badValue(text, dt);
        return kt::Variant::bytes(std::move(*bytes));
    }
    case TypedKind::Int16:
    case TypedKind::Int32:
    case TypedKind::UInt8: {
        // Parses into 64 bits first so that the range of the kind can be tested before narrowing.
        // "300" as ui1 parses to 300, exceeds 255 and is refused instead of wrapping round to 44.
        std::int64_t v = 0;
        // from_chars does not accept a leading plus sign, so one is stepped over: "+5" gives 5.
        const char* b = t.data() + (!t.empty() && t.front() == '+' ? 1 : 0);
        auto [end, ec] = std::from_chars(b, t.data() + t.size(), v);
        // from_chars stops at the first character it cannot use. Comparing `end` with the end of
        // the text refuses "12abc", where it would otherwise return 12.
        if (t.empty() || ec != std::errc() || end != t.data() + t.size()) badValue(text, dt);
        const TypedKind k = kindOf(dt);
        if (k == TypedKind::UInt8) {
            if (v < 0 || v > 255) badValue(text, dt);
            return kt::Variant(static_cast<std::uint8_t>(v));
        }
        if (k == TypedKind::Int16) {
            if (v < -32768 || v > 32767) badValue(text, dt);
            return kt::Variant(static_cast<std::int16_t>(v));
        }
        if (v < INT32_MIN || v > INT32_MAX) badValue(text, dt);
        return kt::Variant(static_cast<std::int32_t>(v));
    }
    case TypedKind::Real32:
    case TypedKind::Real64: {
        double v = 0;
        const char* b = t.data() + (!t.empty() && t.front() == '+' ? 1 : 0);
        // from_chars ignores the locale, so the decimal separator is a point on every machine;
        // "1,5" stops at the comma and is refused.
        auto [end, ec] = std::from_chars(b, t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size()) badValue(text, dt);
        if (kindOf(dt) == TypedKind::Real32) return kt::Variant(static_cast<float>(v));
        return kt::Variant(v);
    }
    // Four spellings are accepted, in lower case; "True" is an error.
    case TypedKind::Boolean:
        if (t == "1" || t == "true") return kt::Variant(true);
        if (t == "0" || t == "false") return kt::Variant(false);
        badValue(text, dt);
    case TypedKind::Text:
    case TypedKind::Unknown:
        break;
    }
    // Text and unknown types arrive here and keep the content unchanged.
    return kt::Variant(text);
}

// The text that holds `value` as data type `dt`.
std::string typedText(const kt::Variant& value, const std::string& dt) {
    // The counterpart of typedValue. Binary kinds demand a byte array and raise a type mismatch
    // for anything else, while the numeric and boolean kinds go through changeType.
    switch (kindOf(dt)) {
    case TypedKind::Base64:
    case TypedKind::Hex: {
        if (!value.isByteArray()) kt::raise(kt::DISP_E_TYPEMISMATCH, {}, kSource);
        const auto& bytes = value.array()->byteData();
        return kindOf(dt) == TypedKind::Base64 ? detail::base64Encode(bytes) : detail::hexEncode(bytes);
    }
    case TypedKind::Int16:
    case TypedKind::Int32:
    case TypedKind::UInt8:
        return std::to_string(kt::changeType(value, kt::VT_I4).i4());
    case TypedKind::Real32:
    case TypedKind::Real64: {
        char buf[64];
        // to_chars writes the shortest form that reads back as the same double, such as "0.1",
        // without regard to the locale. 64 characters are ample for that form.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, kt::changeType(value, kt::VT_R8).r8());
        return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    case TypedKind::Boolean:
        // "1" and "0" are among the spellings typedValue reads back.
        return kt::changeType(value, kt::VT_BOOL).boolValue() ? "1" : "0";
    case TypedKind::Text:
    case TypedKind::Unknown:
        break;
    }
    return detail::textArg(value);
}

// Collects the elements below `top` in document order, without `top` itself. It follows the parent
// links instead of recursing, so a deeply nested document does not use up the stack.
void collectElements(xmlNodePtr top, std::string_view qname, std::vector<xmlNodePtr>& out) {
    const bool all = qname == "*";
    xmlNodePtr cur = detail::firstDomChild(top);
    while (cur) {
        // The name is compared whole, prefix included: "b" does not find a:b.
        if (cur->type == XML_ELEMENT_NODE && (all || detail::qualifiedName(cur) == qname)) out.push_back(cur);
        // Goes down into elements alone. The children of an entity reference belong to its
        // declaration and must not be walked as part of this tree.
        if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
            continue;
        }
        while (cur && cur != top && !cur->next) cur = cur->parent;
        // The climb stops at the first ancestor with a next sibling. For a top holding a(b) and c,
        // the walk takes a, goes down to b, climbs back to a and moves on to c; climbing from c
        // reaches `top` and ends the loop.
        if (!cur || cur == top) break;
        cur = cur->next;
    }
}

}  // namespace

// --- wrapping -----------------------------------------------------------------

Ref<DomNode> DomNode::wrap(xmlNodePtr n) {
    // Documents need the derived class, because their members and the casts in DomDocument::save
    // rely on it. Each call makes a new wrapper, so two wrappers can stand for one node; compare
    // xmlNode() to tell whether they do.
    if (detail::isDocument(n)) return DomDocument::wrapDocument(reinterpret_cast<xmlDocPtr>(n));
    return Ref<DomNode>(new DomNode(n));
}

// Moves this wrapper to another node so that it can be reused. Documents are refused on either
// side because they need an object of the derived class. On false the wrapper is unchanged and the
// caller has to use wrap.
bool DomNode::rewrap(xmlNodePtr n) {
    if (detail::isDocument(n) || detail::isDocument(m_node.get())) return false;
    if (n != m_node.get()) m_node = detail::NodeHandle(n);
    return true;
}

// Gives null both for a value that is no object and for an object of another class; `required`
// turns that null into an error.
DomNode* DomNode::from(const kt::Variant& v) {
    if (!v.isObject()) return nullptr;
    return dynamic_cast<DomNode*>(v.dispatch());
}

DomNode& DomNode::required(const kt::Variant& v) {
    DomNode* n = from(v);
    if (!n) fail("参数不是 XML 节点。", kt::E_INVALIDARG);
    return *n;
}

// Chosen from the current node at the time of the call, so a wrapper moved by rewrap shows the
// members of its new node. DomDocument overrides this with its own table.
const kt::TypeInfo& DomNode::typeInfo() const {
    switch (m_node->type) {
    case XML_ELEMENT_NODE: return elementInfo();
    case XML_ATTRIBUTE_NODE: return attributeInfo();
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE: return characterDataInfo();
    case XML_PI_NODE: return processingInstructionInfo();
    default: return nodeInfo();
    }
}

// --- names and values -----------------------------------------------------------

NodeType DomNode::nodeType() const {
    // The libxml2 type numbers agree with the DOM ones for the common kinds, so a cast is enough
    // there. The three cases differ: a DTD, for instance, is 14 in libxml2 and 10 in the DOM.
    switch (m_node->type) {
    case XML_DTD_NODE: return NodeType::DocumentType;
    case XML_HTML_DOCUMENT_NODE: return NodeType::Document;
    case XML_ENTITY_DECL: return NodeType::Entity;
    default: return static_cast<NodeType>(m_node->type);
    }
}

std::string DomNode::nodeName() const {
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return detail::qualifiedName(m_node.get());
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    // For processing instructions this is the target, for entity references and DTDs their name.
    default: return cstr(m_node->name);
    }
}

std::string DomNode::nodeTypeString() const {
    switch (nodeType()) {
    case NodeType::Element: return "element";
    case NodeType::Attribute: return "attribute";
    case NodeType::Text: return "text";
    case NodeType::CData: return "cdatasection";
    case NodeType::EntityReference: return "entityreference";
    case NodeType::Entity: return "entity";
    case NodeType::ProcessingInstruction: return "processinginstruction";
    case NodeType::Comment: return "comment";
    case NodeType::Document: return "document";
    case NodeType::DocumentType: return "documenttype";
    case NodeType::DocumentFragment: return "documentfragment";
    case NodeType::Notation: return "notation";
    }
    // Reached when nodeType() passed on a libxml2 kind that has no DOM counterpart, such as an
    // element declaration.
    return {};
}

kt::Variant DomNode::nodeValue() const {
    // Kinds without a value give Null and not an empty string; nodeTypedValue uses the difference
    // to decide when to fall back to text().
    switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return kt::Variant(std::string(cstr(m_node->content)));
    // The flag is fixed to false, so the preserveWhiteSpace setting, which text() follows, has no
    // influence on attribute values.
    case XML_ATTRIBUTE_NODE: return kt::Variant(detail::nodeText(m_node.get(), false));
    default: return kt::Variant::null();
    }
}

void DomNode::setNodeValue(std::string_view utf8) {
    xmlNodePtr n = m_node.get();
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
        // These kinds keep their content as it is; nothing is parsed.
        const std::string value(utf8);
        xmlNodeSetContent(n, detail::xc(value.c_str()));
        return;
    }
    case XML_ATTRIBUTE_NODE:
        // The value of an attribute is held in child nodes, so it is replaced there; the attribute
        // node itself stays, and wrappers of it remain valid.
        replaceChildrenByText(n, utf8);
        return;
    default:
        fail("此类型的节点不能设置值。");
    }
}

std::string DomNode::text() const { return detail::nodeText(m_node.get(), !settings().preserveWhiteSpace); }

kt::BStr DomNode::textString() const {
    // May back the view returned below, so it has to live until the BStr has been built from it.
    std::string storage;
    return kt::BStr(detail::nodeTextView(m_node.get(), !settings().preserveWhiteSpace, storage));
}

// On an element this removes the whole content, child elements included, and puts one text node in
// its place. Character data and processing instructions go through setNodeValue. Documents are
// refused, since they cannot hold text.
void DomNode::setText(std::string_view utf8) {
    xmlNodePtr n = m_node.get();
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        replaceChildrenByText(n, utf8);
        return;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        setNodeValue(utf8);
        return;
    default:
        fail("此类型的节点不能设置文本。");
    }
}

std::string DomNode::xml() const { return detail::nodeXml(m_node.get()); }

// --- navigation ------------------------------------------------------------------

Ref<DomNode> DomNode::parentNode() const {
    // libxml2 lets an attribute point to its element as its parent, but in the DOM an attribute
    // has none.
    if (m_node->type == XML_ATTRIBUTE_NODE) return {};
    return wrapOrNull(m_node->parent);
}

Ref<DomNode> DomNode::firstChild() const { return wrapOrNull(detail::firstDomChild(m_node.get())); }

Ref<DomNode> DomNode::lastChild() const {
    // firstDomChild decides whether the node has children in the DOM sense; `last` is read once
    // that is settled.
    return detail::firstDomChild(m_node.get()) ? wrapOrNull(m_node->last) : Ref<DomNode>();
}

Ref<DomNode> DomNode::previousSibling() const {
    // The sibling links of an attribute lead to the other attributes of the element, which are not
    // siblings in the DOM.
    if (m_node->type == XML_ATTRIBUTE_NODE || detail::isDocument(m_node.get())) return {};
    return wrapOrNull(m_node->prev);
}

Ref<DomNode> DomNode::nextSibling() const {
    if (m_node->type == XML_ATTRIBUTE_NODE || detail::isDocument(m_node.get())) return {};
    return wrapOrNull(m_node->next);
}

Ref<DomNodeList> DomNode::childNodes() const { return DomNodeList::childrenOf(m_node.get()); }

bool DomNode::hasChildNodes() const { return detail::firstDomChild(m_node.get()) != nullptr; }

Ref<DomNamedNodeMap> DomNode::attributes() const {
    // `properties` exists in element nodes alone, and the map reads it without a test of its own.
    if (m_node->type != XML_ELEMENT_NODE) return {};
    return DomNamedNodeMap::of(m_node.get());
}

Ref<DomDocument> DomNode::ownerDocument() const {
    // A document has no owner. Other nodes get a fresh wrapper of the document they belong to.
    if (detail::isDocument(m_node.get())) return {};
    return DomDocument::wrapDocument(m_node->doc);
}

// --- tree changes ------------------------------------------------------------------

Ref<DomNode> DomNode::insertBefore(DomNode& newChild, DomNode* refChild) {
    // The checks come before the first change to the tree, so a refused insertion leaves both the
    // child and the parent as they were.
    xmlNodePtr parent = m_node.get();
    xmlNodePtr child = newChild.xmlNode();
    xmlNodePtr ref = refChild ? refChild->xmlNode() : nullptr;
    if (!canHaveChildren(parent)) fail("此类型的节点不能有子节点。");
    if (!canBeChildOf(child, parent)) fail("不能在此处插入该类型的节点。");
    // Attributes have the element as their parent too, so the parent test alone would let one
    // through as a reference node.
    if (ref && (ref->parent != parent || ref->type == XML_ATTRIBUTE_NODE)) fail("引用节点不是此节点的子节点。", kt::E_INVALIDARG);
    // Inserting a node before itself changes nothing. Going on would unlink the node that marks
    // the position.
    if (child == ref) return Ref<DomNode>(&newChild);
    // Putting a node below itself would cut the branch off from the tree and close it into a ring.
    if (detail::isAncestorOrSelf(child, parent)) fail("要插入的节点是此节点本身或其上级节点。");
    if (detail::isDocument(parent) && child->type == XML_ELEMENT_NODE) {
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        // The present top element may be moved among the comments and processing instructions
        // around it; a second one is refused.
        if (root && root != child) fail("只允许有一个顶级元素。");
    }
    // A node stands in one place, so inserting an attached node moves it. It leaves its old parent
    // before it changes documents.
    if (child->parent) detail::unlinkNode(child);
    const xmlDocPtr doc = detail::documentOf(parent);
    if (child->doc != doc) detail::moveToDocument(child, doc);
    // A null reference node appends at the end.
    detail::linkChild(parent, child, ref);
    return Ref<DomNode>(&newChild);
}

// The node is taken out, not destroyed: the returned reference keeps it usable, for instance for
// inserting it elsewhere. Attributes are refused here and removed through the attribute members
// instead.
Ref<DomNode> DomNode::removeChild(DomNode& child) {
    xmlNodePtr c = child.xmlNode();
    if (c->parent != m_node.get() || c->type == XML_ATTRIBUTE_NODE || !detail::isDomNode(c)) {
        fail("要删除的节点不是此节点的子节点。", kt::E_INVALIDARG);
    }
    if (c->type == XML_DTD_NODE) fail("不能删除文档类型节点。");
    Ref<DomNode> keep(&child);
    detail::unlinkNode(c);
    return keep;
}

// Returns the replaced node, detached. Replacing a node by itself changes nothing.
Ref<DomNode> DomNode::replaceChild(DomNode& newChild, DomNode& oldChild) {
    xmlNodePtr parent = m_node.get();
    xmlNodePtr oldNode = oldChild.xmlNode();
    xmlNodePtr newNode = newChild.xmlNode();
    if (oldNode->parent != parent || oldNode->type == XML_ATTRIBUTE_NODE) {
        fail("要替换的节点不是此节点的子节点。", kt::E_INVALIDARG);
    }
    Ref<DomNode> keep(&oldChild);
    if (newNode == oldNode) return keep;
    // insertBefore allows one top element and would refuse the new one while the old one is
    // linked, so this case cannot use the insert-then-remove order below.
    if (detail::isDocument(parent) && newNode->type == XML_ELEMENT_NODE && oldNode->type == XML_ELEMENT_NODE) {
        // The new top element takes the old one's place: take the old one out first,
        // but only once the new one is known to fit.
        if (!canBeChildOf(newNode, parent) || detail::isAncestorOrSelf(newNode, parent)) fail("不能在此处插入该类型的节点。");
        // Remembers the position before the old node's links are cleared. If the new node follows
        // directly, the position is the node after it, because a node cannot mark its own place.
        xmlNodePtr next = oldNode->next == newNode ? newNode->next : oldNode->next;
        detail::unlinkNode(oldNode);
        DomNode* before = nullptr;
        // Holds the wrapper for as long as the plain pointer `before` is in use.
        Ref<DomNode> nextRef = next ? wrap(next) : Ref<DomNode>();
        before = nextRef.get();
        insertBefore(newChild, before);
        return keep;
    }
    // Inserting first means that a refused node throws while the old one is still in its place.
    insertBefore(newChild, &oldChild);
    detail::unlinkNode(oldNode);
    return keep;
}

// The copy is detached. A node copy belongs to the same document as the original, while the copy
// of a document is a document of its own.
Ref<DomNode> DomNode::cloneNode(bool deep) const {
    xmlNodePtr n = m_node.get();
    if (detail::isDocument(n)) {
        xmlDocPtr copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(n), deep ? 1 : 0);
        if (!copy) throw std::bad_alloc();
        // wrapDocument expects a document that carries its DocInfo, so this must come first. The
        // copy takes over the current settings.
        detail::takeDocument(copy, settings());
        return DomDocument::wrapDocument(copy);
    }
    if (n->type == XML_DTD_NODE || !detail::isDomNode(n)) fail("不能复制此类型的节点。");
    // libxml2 takes 1 for a full copy and 2 for the node with its attributes and namespaces but
    // without children. A shallow clone of an element therefore keeps its attributes.
    xmlNodePtr copy = xmlDocCopyNode(n, n->doc, deep ? 1 : 2);
    if (!copy) throw std::bad_alloc();
    return wrap(copy);
}

// --- selections ----------------------------------------------------------------------

Ref<DomNodeList> DomNode::selectNodes(std::string_view expression) const {
    return DomNodeList::ofNodes(detail::selectNodes(m_node.get(), expression, settings()));
}

Ref<DomNode> DomNode::selectSingleNode(std::string_view expression) const {
    // selectFirst is used instead of taking the first entry of selectNodes, because it can stop at
    // the first match of a plain child path.
    xmlNodePtr first = detail::selectFirst(m_node.get(), expression, settings());
    return first ? wrap(first) : Ref<DomNode>();
}

// Searches below this node, the node itself excluded; "*" takes all elements.
Ref<DomNodeList> DomNode::getElementsByTagName(std::string_view qname) const {
    std::vector<xmlNodePtr> nodes;
    collectElements(m_node.get(), qname, nodes);
    return DomNodeList::ofNodes(nodes);
}

// --- typed values ----------------------------------------------------------------------

kt::Variant DomNode::dataType() const {
    xmlAttrPtr a = dataTypeAttribute(m_node.get());
    // Null means that no type is declared. nodeTypedValue and setNodeTypedValue then treat the
    // content as a string.
    if (!a) return kt::Variant::null();
    return kt::Variant(detail::nodeText(reinterpret_cast<xmlNodePtr>(a), true));
}

// The type is checked and the existing content tested against it before the element is touched, so
// an error leaves the old declaration in place.
void DomNode::setDataType(const kt::Variant& type) {
    xmlNodePtr n = m_node.get();
    if (n->type != XML_ELEMENT_NODE) fail("只有元素节点可以设置数据类型。");
    const std::string dt = kt::toLowerAscii(detail::textArg(type));
    // An empty type removes the declaration and is no error when there is none.
    if (dt.empty()) {
        if (xmlAttrPtr a = dataTypeAttribute(n)) detail::unlinkNode(reinterpret_cast<xmlNodePtr>(a));
        return;
    }
    if (kindOf(dt) == TypedKind::Unknown) fail("不支持数据类型“" + dt + "”。");
    // The content must already be a value of the type; an empty element is one.
    const std::string current = detail::nodeText(n, true);
    if (!current.empty()) (void)typedValue(current, dt);

    // Reuses a declaration of the datatypes namespace that is in scope, so a nested element does
    // not repeat what an ancestor already declares.
    xmlNsPtr ns = xmlSearchNsByHref(n->doc, n, detail::xc(kDatatypesUri));
    if (!ns) {
        std::string prefix = "dt";
        // Looks for a prefix that is not bound in scope: "dt" first, then "dt0", "dt1" and so on.
        // Taking a bound one would hide its meaning within this element.
        for (int i = 0; xmlSearchNs(n->doc, n, detail::xc(prefix.c_str())); ++i) prefix = "dt" + std::to_string(i);
        ns = xmlNewNs(n, detail::xc(kDatatypesUri), detail::xc(prefix.c_str()));
        if (!ns) throw std::bad_alloc();
    }
    // The old declaration goes first, otherwise the element would end up with two dt attributes.
    if (xmlAttrPtr a = dataTypeAttribute(n)) detail::unlinkNode(reinterpret_cast<xmlNodePtr>(a));
    xmlAttrPtr a = xmlNewNsProp(n, ns, detail::xc("dt"), nullptr);
    if (!a) throw std::bad_alloc();
    // The value is attached as a separate text node, so it is stored as it is.
    detail::linkChild(reinterpret_cast<xmlNodePtr>(a), newText(n->doc, dt), nullptr);
}

kt::Variant DomNode::nodeTypedValue() const {
    xmlNodePtr n = m_node.get();
    if (n->type != XML_ELEMENT_NODE) {
        kt::Variant v = nodeValue();
        // Documents and fragments have no node value, so their text is returned instead of Null.
        return v.isNull() ? kt::Variant(text()) : v;
    }
    kt::Variant dt = dataType();
    // Without a declared type the name is empty, which kindOf takes as text. Lower-casing lets a
    // document that declares "Boolean" match the names in kindOf.
    const std::string type = dt.isNull() ? std::string() : kt::toLowerAscii(dt.bstr().utf8());
    return typedValue(text(), type);
}

void DomNode::setNodeTypedValue(const kt::Variant& value) {
    xmlNodePtr n = m_node.get();
    if (n->type != XML_ELEMENT_NODE) {
        setNodeValue(detail::textArg(value));
        return;
    }
    kt::Variant dt = dataType();
    const std::string type = dt.isNull() ? std::string() : kt::toLowerAscii(dt.bstr().utf8());
    // The conversion finishes before setText removes the old content, so a value that does not fit
    // the type throws without losing anything.
    setText(typedText(value, type));
}

// --- attributes ---------------------------------------------------------------------------

kt::Variant DomNode::getAttribute(std::string_view qname) const {
    xmlNodePtr n = m_node.get();
    if (xmlAttrPtr a = detail::findAttribute(n, qname)) {
        return kt::Variant(detail::nodeText(reinterpret_cast<xmlNodePtr>(a), false));
    }
    // Namespace declarations read like attributes.
    if (n->type == XML_ELEMENT_NODE && qname.substr(0, 5) == "xmlns" && (qname.size() == 5 || qname[5] == ':')) {
        // "xmlns:a" gives the prefix "a". Plain "xmlns" gives an empty one, which matches the
        // declaration whose prefix is null. Declarations inherited from an ancestor are not
        // considered.
        const std::string_view prefix = qname.size() > 5 ? qname.substr(6) : std::string_view();
        for (xmlNsPtr d = n->nsDef; d; d = d->next) {
            if ((prefix.empty() && !d->prefix) || (d->prefix && prefix == cstr(d->prefix))) {
                return kt::Variant(std::string(cstr(d->href)));
            }
        }
    }
    // Null tells a missing attribute from one with an empty value.
    return kt::Variant::null();
}

void DomNode::setAttribute(std::string_view qname, std::string_view value) {
    xmlNodePtr n = m_node.get();
    const std::string name(qname);
    if (name.empty() || xmlValidateQName(detail::xc(name.c_str()), 0) != 0) fail("名称“" + name + "”不是有效的 XML 名称。");
    const std::string v(value);
    // Names of this form change the declaration list of the element and do not create an attribute
    // node.
    if (name == "xmlns" || name.starts_with("xmlns:")) {
        const std::string prefix = name.size() > 5 ? name.substr(6) : std::string();
        for (xmlNsPtr d = n->nsDef; d; d = d->next) {
            if ((prefix.empty() && !d->prefix) || (d->prefix && prefix == cstr(d->prefix))) {
                xmlFree(const_cast<xmlChar*>(d->href));
                // The record is kept and its URI exchanged, because elements and attributes bound
                // to this namespace point to the record; they see the new URI at once.
                d->href = xmlStrdup(detail::xc(v.c_str()));
                return;
            }
        }
        if (!xmlNewNs(n, detail::xc(v.c_str()), prefix.empty() ? nullptr : detail::xc(prefix.c_str()))) throw std::bad_alloc();
        return;
    }
    if (xmlAttrPtr a = detail::findAttribute(n, name)) {
        // The ID table of the document still lists the attribute under its old value. Without
        // removing the entry, nodeFromID would go on finding the element by an ID it no longer
        // has.
        if (a->atype == XML_ATTRIBUTE_ID) {
            xmlRemoveID(n->doc, a);
            a->atype = static_cast<xmlAttributeType>(0);
        }
        // The attribute node survives a change of value, so wrappers obtained from
        // getAttributeNode stay attached.
        replaceChildrenByText(reinterpret_cast<xmlNodePtr>(a), v);
        return;
    }
    xmlAttrPtr a = nullptr;
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        const std::string prefix = name.substr(0, colon);
        // For "a:b" with a bound in scope, the attribute is created as "b" in that namespace. If
        // the prefix is not declared, `a` stays null and the whole name is stored without a
        // namespace below.
        if (xmlNsPtr ns = xmlSearchNs(n->doc, n, detail::xc(prefix.c_str()))) {
            a = xmlNewNsProp(n, ns, detail::xc(name.substr(colon + 1).c_str()), nullptr);
        }
    }
    if (!a) a = xmlNewProp(n, detail::xc(name.c_str()), nullptr);
    if (!a) throw std::bad_alloc();
    // An empty value is stored as an attribute without children, as replaceChildrenByText does.
    if (!v.empty()) detail::linkChild(reinterpret_cast<xmlNodePtr>(a), newText(n->doc, v), nullptr);
    // With an empty value linkChild is not called, yet the list of attributes has grown. The
    // announcement makes DomNamedNodeMap rebuild its cached list in that case as well.
    detail::treeChanged();
}

void DomNode::removeAttribute(std::string_view qname) {
    const std::string name(qname);
    detail::removeAttributes(m_node.get(), detail::xc(name.c_str()));
}

// Gives the attribute node itself, so a change made through the result changes the element; null
// when there is no such attribute.
Ref<DomNode> DomNode::getAttributeNode(std::string_view qname) const {
    xmlAttrPtr a = detail::findAttribute(m_node.get(), qname);
    return a ? wrap(reinterpret_cast<xmlNodePtr>(a)) : Ref<DomNode>();
}

// --- names ----------------------------------------------------------------------------------

std::string DomNode::baseName() const {
    // libxml2 gives text and comment nodes internal names as well; those must not show, so kinds
    // outside the list return an empty string.
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE: return cstr(m_node->name);
    default: return {};
    }
}

std::string DomNode::prefix() const {
    // xmlAttr and xmlNode have `ns` at the same place, so it can be read through the node pointer
    // for these two kinds. A default namespace has a null prefix, which cstr turns into an empty
    // string.
    if ((m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns) return cstr(m_node->ns->prefix);
    return {};
}

std::string DomNode::namespaceURI() const {
    // Empty when the name is bound to no namespace, which includes a prefixed name made by
    // createElement.
    if ((m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns) return cstr(m_node->ns->href);
    return {};
}

}  // namespace kt::msxml
