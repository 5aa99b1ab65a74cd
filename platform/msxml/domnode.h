// DomNode: a node of an XML DOM document (element, text, attribute, comment, ...).
#pragma once

#include <string>
#include <string_view>

#include "common/dispatch.h"
#include "platform/msxml/detail/tree.h"
#include "platform/msxml/domnamednodemap.h"
#include "platform/msxml/domnodelist.h"

namespace kt::msxml {

class DomDocument;

/// The DOM's node type numbers.
enum class NodeType : int {
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    EntityReference = 5,
    Entity = 6,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    DocumentFragment = 11,
    Notation = 12,
};

/// A node of a document, seen through automation as MSXML shows it. Each wrapper
/// holds its node alive (and the node's document); several wrappers may show the
/// same node. A node taken out of its tree lives on while a wrapper of it or of a
/// descendant exists.
///
/// Members that do not fit the node (a value for an element, a child for a text
/// node, an argument that is no node of this service) throw ComError with E_FAIL or
/// E_INVALIDARG and a Chinese description; nothing is changed then.
class DomNode : public kt::Dispatch {
public:
    /// A wrapper of n: a DomDocument for a document node, a DomNode otherwise.
    static Ref<DomNode> wrap(xmlNodePtr n);
    /// The node behind an automation value, or nullptr when it is none of ours.
    static DomNode* from(const kt::Variant& v);
    /// Like from(), but throws ComError(E_INVALIDARG) when v is no node.
    static DomNode& required(const kt::Variant& v);

    const kt::TypeInfo& typeInfo() const override;

    NodeType nodeType() const;
    std::string nodeName() const;
    /// "element", "text", ... as nodeTypeString gives it.
    std::string nodeTypeString() const;
    /// The value of a text, CDATA, comment, processing instruction or attribute
    /// node; Null for the other kinds.
    kt::Variant nodeValue() const;
    void setNodeValue(std::string_view utf8);

    /// The concatenated text of the node and its descendants (see detail::nodeText);
    /// trimmed unless the document preserves white space.
    std::string text() const;
    /// text() as an automation string, made from the node's characters at once.
    kt::BStr textString() const;
    /// Replaces the children of an element or attribute by one text node holding
    /// exactly `utf8` (nothing is parsed); sets the content of the other kinds.
    void setText(std::string_view utf8);
    /// The markup of the node (see detail::nodeXml).
    std::string xml() const;

    Ref<DomNode> parentNode() const;
    Ref<DomNode> firstChild() const;
    Ref<DomNode> lastChild() const;
    Ref<DomNode> previousSibling() const;
    Ref<DomNode> nextSibling() const;
    /// The live list of children.
    Ref<DomNodeList> childNodes() const;
    bool hasChildNodes() const;
    /// The live list of attributes of an element; null for the other kinds.
    Ref<DomNamedNodeMap> attributes() const;
    /// The document the node belongs to; null for a document.
    Ref<DomDocument> ownerDocument() const;

    /// Inserts newChild before refChild (at the end when refChild is null). A node
    /// that is in a tree is moved; a node of another document is moved into this
    /// one. Returns newChild.
    Ref<DomNode> insertBefore(DomNode& newChild, DomNode* refChild);
    Ref<DomNode> appendChild(DomNode& newChild) { return insertBefore(newChild, nullptr); }
    /// Takes a child out; returns it (detached, still usable).
    Ref<DomNode> removeChild(DomNode& child);
    /// Puts newChild where oldChild was; returns oldChild (detached).
    Ref<DomNode> replaceChild(DomNode& newChild, DomNode& oldChild);
    /// A detached copy in the same document (a new document for a document node);
    /// with deep the descendants are copied too, attributes always.
    Ref<DomNode> cloneNode(bool deep) const;

    /// XPath 1.0 selections from this node (the document's SelectionNamespaces
    /// bound); throw ComError for a bad expression.
    Ref<DomNodeList> selectNodes(std::string_view expression) const;
    Ref<DomNode> selectSingleNode(std::string_view expression) const;

    /// The data type of an element ("bin.base64", ...) kept in the dt:dt attribute
    /// of the namespace "urn:schemas-microsoft-com:datatypes"; Null when none.
    kt::Variant dataType() const;
    /// Sets (or with Null/empty removes) the data type; the element's text must be a
    /// value of the type. Types: bin.base64, bin.hex, string, number, int, i1, i2,
    /// i4, ui1, ui2, ui4, r4, r8, float, boolean.
    void setDataType(const kt::Variant& type);
    /// The value as its data type gives it: a byte array for bin.base64 and bin.hex,
    /// a number or boolean for the numeric types, the text otherwise.
    kt::Variant nodeTypedValue() const;
    /// Sets the text from a value of the data type (a byte array for the binary types).
    void setNodeTypedValue(const kt::Variant& value);

    // Elements.
    /// The attribute's value, or Null when the element has no such attribute.
    kt::Variant getAttribute(std::string_view qname) const;
    void setAttribute(std::string_view qname, std::string_view value);
    void removeAttribute(std::string_view qname);
    Ref<DomNode> getAttributeNode(std::string_view qname) const;
    /// The descendant elements with this qualified name ("*" for all), in document order.
    Ref<DomNodeList> getElementsByTagName(std::string_view qname) const;

    // Names.
    std::string baseName() const;
    std::string prefix() const;
    std::string namespaceURI() const;

    /// Points a wrapper that nobody else holds at another node (not a document) and
    /// returns true; false, and nothing changed, when this wrapper is a document's or
    /// n is a document.
    bool rewrap(xmlNodePtr n);

    /// The libxml2 node; valid while this wrapper lives.
    xmlNodePtr xmlNode() const { return m_node.get(); }
    xmlDocPtr xmlDocument() const { return detail::documentOf(m_node.get()); }

protected:
    // Nodes, like the holder counts of their tree, belong to one thread at a time.
    explicit DomNode(xmlNodePtr n) : m_node(n) { apartmentThreaded(); }
    detail::DocSettings& settings() const { return detail::docInfo(xmlDocument()).settings; }

    detail::NodeHandle m_node;
};

}  // namespace kt::msxml
