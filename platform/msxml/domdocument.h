// DomDocument: the XML DOM document ("MSXML2.DOMDocument").
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/msxml/detail/parse.h"
#include "platform/msxml/domnode.h"
#include "platform/msxml/domparseerror.h"

namespace kt::msxml {

/// A document: the root of a tree and the factory of its nodes. Loading parses
/// safely (no network, no external entities or DTDs, see detail::parseDocument); a
/// failed load leaves an empty document and the reason in parseError. Settings
/// (preserveWhiteSpace, SelectionNamespaces, ...) stay with the object across loads.
/// Nodes of the content before a load stay usable; they belong to the old content.
class DomDocument : public DomNode {
public:
    /// A new, empty document.
    static Ref<DomDocument> create();
    /// A wrapper of an existing libxml2 document that has its DocInfo (see detail::takeDocument).
    static Ref<DomDocument> wrapDocument(xmlDocPtr doc);

    /// The member table of the document.
    static const kt::TypeInfo& info();
    const kt::TypeInfo& typeInfo() const override { return info(); }

    /// Parses `utf8` as the new content; returns whether it was well-formed.
    bool loadXML(std::string_view utf8);
    /// Loads from a path (Windows paths mapped with kt::mapPath; "file:" URLs taken as
    /// paths; network URLs refused), a byte array of a file's bytes, or another
    /// document (copied). Returns whether it worked.
    bool load(const kt::Variant& source);
    /// Writes the document to a path (atomically) or into another document. Throws
    /// ComError when the file cannot be written.
    void save(const kt::Variant& destination);
    /// The result of the last load.
    Ref<DomParseError> parseError() const;
    const detail::ParseFailure& lastError() const { return m_error; }

    /// The top element, or null.
    Ref<DomNode> documentElement() const;
    /// Makes `element` the top element (replacing the old one).
    void setDocumentElement(DomNode& element);

    /// New detached nodes of this document. Names are checked as XML names; text is
    /// taken as it is (nothing is parsed).
    Ref<DomNode> createElement(std::string_view tagName);
    Ref<DomNode> createTextNode(std::string_view data);
    Ref<DomNode> createComment(std::string_view data);
    Ref<DomNode> createCDATASection(std::string_view data);
    Ref<DomNode> createProcessingInstruction(std::string_view target, std::string_view data);
    Ref<DomNode> createAttribute(std::string_view name);
    /// createNode(type, name, namespaceURI) for elements, attributes, text, CDATA,
    /// comments and processing instructions.
    Ref<DomNode> createNode(int type, std::string_view name, std::string_view namespaceUri);

    bool preserveWhiteSpace() const { return settings().preserveWhiteSpace; }
    void setPreserveWhiteSpace(bool v) { settings().preserveWhiteSpace = v; }
    /// setProperty / getProperty: SelectionLanguage ("XPath" or "XSLPattern", both
    /// evaluated as XPath 1.0), SelectionNamespaces, ProhibitDTD; other names raise
    /// E_INVALIDARG.
    void setProperty(std::string_view name, const kt::Variant& value);
    kt::Variant getProperty(std::string_view name) const;
    std::string url() const { return detail::docInfo(xmlDocument()).url; }

private:
    explicit DomDocument(xmlDocPtr doc) : DomNode(reinterpret_cast<xmlNodePtr>(doc)) {}
    bool loadBytes(std::string_view bytes, detail::InputEncoding encoding, const std::string& url);
    void replaceContent(xmlDocPtr doc);

    detail::ParseFailure m_error;
    std::vector<std::pair<std::string, kt::Variant>> m_properties;  // accepted, not acted on
};

}  // namespace kt::msxml
