// Text and markup of nodes: the `text` and `xml` properties and the bytes `save` writes.
#pragma once

#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace kt::msxml::detail {

/// The concatenated text of a node: text and CDATA sections of all descendants in
/// document order, internal entities expanded (up to a fixed amount, so a document
/// of nested entities cannot blow up). Attributes give their value; text, comments
/// and processing instructions their content. Leading and trailing white space is
/// trimmed when `trim`.
std::string nodeText(xmlNodePtr n, bool trim);
/// The same text without a copy where the node holds it whole (a text node, an
/// element with one text child): a view of the node's content, or of `storage`
/// where the text had to be put together. Valid until the tree or storage changes.
std::string_view nodeTextView(xmlNodePtr n, bool trim, std::string& storage);

/// The markup of a node as the `xml` property gives it, in UTF-8: an element as
/// written (namespace declarations it needs from outside added to it), a text node
/// escaped, an attribute as name="value". A document gives each child followed by
/// CR LF; its XML declaration, if any, without the encoding (the text is no longer
/// in that encoding).
std::string nodeXml(xmlNodePtr n);

/// The bytes of a document file: as nodeXml, but the declaration kept whole and the
/// text encoded in the encoding it names (UTF-8 without one). Characters the encoding
/// lacks become character references inside elements. Throws ComError for an
/// encoding that cannot be written.
std::string documentBytes(xmlDocPtr doc);

/// Whether n is the XML declaration, kept as the processing instruction "xml" at the
/// top of a document.
bool isDeclaration(const xmlNode* n);
/// The value of a pseudo-attribute of a declaration's content (`encoding`), or "".
std::string declarationValue(std::string_view content, std::string_view name);

enum class EscapeFor { Text, Attribute };
/// Text escaped for element content or for a double-quoted attribute value.
std::string escape(std::string_view s, EscapeFor where);

}  // namespace kt::msxml::detail
