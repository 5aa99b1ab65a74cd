// Text and markup of nodes.
//
// Contents:
//   nodeText                  - the `text` property, entity expansion bounded
//   declarations              - the "xml" processing instruction and its pseudo-attributes
//   serialisation             - libxml2's writer for elements, our own for the small kinds
//   documentBytes             - the file form written by `save`
#include "platform/msxml/detail/xmltext.h"

#include <cstring>
#include <vector>

#include <libxml/entities.h>
#include <libxml/xmlsave.h>

#include "common/bstr.h"
#include "common/codepage.h"
#include "common/comerror.h"
#include "common/text.h"
#include "platform/msxml/detail/tree.h"

namespace kt::msxml::detail {

namespace {

// Entity references are expanded only while the text is shorter than this, so a
// document of nested entities cannot make a text of gigabytes.
constexpr std::size_t kMaxExpandedText = 16u << 20;

// A null string reads as "", so callers can append `content` or `name` fields without a test of
// their own.
const char* str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A string of nothing but white space leaves b equal to e and gives "", since the second loop
// stops at b.
std::string trimmed(std::string s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isXmlSpace(s[b])) ++b;
    while (e > b && isXmlSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Walks with an explicit stack instead of recursion, so deep nesting uses heap memory and not the
// call stack. Text is appended to `out`, which is not cleared first. Comments and processing
// instructions are passed over by the default case.
void collectText(xmlNodePtr first, std::string& out) {
    std::vector<xmlNodePtr> resume;  // where to go on after a finished child list
    xmlNodePtr cur = first;
    for (;;) {
        // The end of a child list: go back to the sibling saved when the list was entered. That
        // entry may itself be null, when the element was the last child; the next round then pops
        // one level more.
        if (!cur) {
            if (resume.empty()) break;
            cur = resume.back();
            resume.pop_back();
            continue;
        }
        xmlNodePtr next = cur->next;
        switch (cur->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            out += str(cur->content);
            break;
        case XML_ELEMENT_NODE:
            if (cur->children) {
                resume.push_back(next);
                next = cur->children;
            }
            break;
        case XML_ENTITY_REF_NODE: {
            // libxml2 points the `children` of a reference at the entity's declaration, which is
            // not a real child, hence the cast and the type test. External and predefined entities
            // add nothing here.
            auto* ent = reinterpret_cast<xmlEntityPtr>(cur->children);
            if (ent && ent->type == XML_ENTITY_DECL && ent->etype == XML_INTERNAL_GENERAL_ENTITY && ent->children &&
                out.size() < kMaxExpandedText) {
                // The size is tested only on entering an entity. Once 16 MiB (16,777,216 bytes)
                // are collected further references are skipped, but plain text nodes are still
                // appended, so the result can be longer than the limit.
                resume.push_back(next);
                next = ent->children;
            }
            break;
        }
        default:
            break;
        }
        cur = next;
    }
}

// --- serialisation ------------------------------------------------------------

std::string saveTree(xmlNodePtr n, const char* encoding, bool* ok = nullptr) {
    std::string out;
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) throw std::bad_alloc();
    // XML_SAVE_AS_XML forces XML syntax even for a node of an HTML document, and XML_SAVE_NO_XHTML
    // keeps the XHTML output rules off. The context is null when libxml2 has no handler for
    // `encoding`.
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, encoding, XML_SAVE_NO_XHTML | XML_SAVE_AS_XML);
    if (ctxt) {
        xmlSaveTree(ctxt, n);
        // Closing flushes the converted output into `buf`, so the buffer may be read only after
        // this call.
        xmlSaveClose(ctxt);
        out.assign(str(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    }
    // Without `ok` a caller cannot tell a context that could not be made from empty output: both
    // give "".
    if (ok) *ok = ctxt != nullptr;
    xmlBufferFree(buf);
    return out;
}

// Compares declarations by address, not by prefix or URI: a reference counts as covered only if it
// points at the very declaration found in the subtree.
bool declaredIn(const std::vector<xmlNsPtr>& seen, xmlNsPtr ns) {
    for (xmlNsPtr s : seen) {
        if (s == ns) return true;
    }
    return false;
}

// The namespaces an element's subtree refers to but does not declare itself (declared
// on an ancestor or kept by the document for removed nodes), one per prefix.
std::vector<xmlNsPtr> outsideNamespaces(xmlNodePtr top) {
    // `seen` gathers declarations in document order. An element's own declarations are added
    // before its name and attributes are tested, and those of its ancestors within the subtree
    // came earlier still.
    std::vector<xmlNsPtr> seen, missing;
    auto need = [&](xmlNsPtr ns) {
        // The `xml` prefix is bound by the XML standard itself and needs no declaration.
        if (!ns || declaredIn(seen, ns) || (ns->prefix && std::strcmp(str(ns->prefix), "xml") == 0)) return;
        for (xmlNsPtr m : missing) {
            // One element cannot declare a prefix twice, so the first namespace met for it is
            // kept. Two default namespaces also match here, as xmlStrEqual treats two null
            // prefixes as equal.
            if (xmlStrEqual(m->prefix, ns->prefix)) return;
        }
        missing.push_back(ns);
    };
    xmlNodePtr cur = top;
    while (cur) {
        if (cur->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr d = cur->nsDef; d; d = d->next) seen.push_back(d);
            need(cur->ns);
            for (xmlAttrPtr a = cur->properties; a; a = a->next) need(a->ns);
        }
        // Only elements are entered: the `children` of an entity reference lead into the DTD,
        // outside this subtree.
        if (cur->children && cur->type == XML_ELEMENT_NODE) {
            cur = cur->children;
            continue;
        }
        while (cur != top && !cur->next) cur = cur->parent;
        // Back at `top` the walk is over; going on to its `next` would take in siblings that do
        // not belong to the subtree.
        if (cur == top) break;
        cur = cur->next;
    }
    return missing;
}

// Changes the tree for a moment: the missing declarations are hung on the element's own list, the
// element is written, and the list is cut back to its old length. No node is added or moved, so
// treeChanged is not called.
std::string elementXml(xmlNodePtr n, const char* encoding) {
    std::vector<xmlNsPtr> missing = outsideNamespaces(n);
    if (missing.empty()) return saveTree(n, encoding);
    // Declare what the subtree needs on its top element for the time of writing;
    // the references keep pointing where they did.
    xmlNsPtr added = nullptr, last = nullptr;
    for (xmlNsPtr m : missing) {
        // With a null node the declaration belongs to no element yet; the loop chains these loose
        // ones from `added` to `last`.
        xmlNsPtr d = xmlNewNs(nullptr, m->href, m->prefix);
        if (!d) continue;
        if (last) last->next = d;
        else added = d;
        last = d;
    }
    // `tail` ends up as the address of the null link that closes the list, or of `nsDef` itself
    // when the element declares nothing. One write through it attaches the new chain and another
    // takes it off.
    xmlNsPtr* tail = &n->nsDef;
    while (*tail) tail = &(*tail)->next;
    *tail = added;
    std::string out = saveTree(n, encoding);
    *tail = nullptr;
    // The chain must be off the element before it is freed, or `nsDef` would lead to freed memory.
    xmlFreeNsList(added);
    return out;
}

// A declaration's content without its encoding pseudo-attribute.
std::string withoutEncoding(std::string_view content) {
    // Cuts the content into pieces of leading white space, name, equals sign and quoted value, and
    // copies all but the one named `encoding`. For version="1.0" encoding="gb2312"
    // standalone="yes" the second piece is dropped together with the space before it, leaving
    // version="1.0" standalone="yes".
    std::string out;
    std::size_t i = 0;
    while (i < content.size()) {
        std::size_t start = i;
        while (i < content.size() && isXmlSpace(content[i])) ++i;
        std::size_t nameStart = i;
        while (i < content.size() && content[i] != '=' && !isXmlSpace(content[i])) ++i;
        std::string_view name = content.substr(nameStart, i - nameStart);
        while (i < content.size() && (isXmlSpace(content[i]) || content[i] == '=')) ++i;
        if (i < content.size() && (content[i] == '"' || content[i] == '\'')) {
            const char q = content[i];
            const std::size_t close = content.find(q, i + 1);
            // A value without its closing quote takes the rest of the content.
            i = close == std::string_view::npos ? content.size() : close + 1;
        }
        if (name != "encoding") out += content.substr(start, i - start);
        if (i == start) ++i;
    }
    // If `encoding` came first, the next piece still starts with its white space; trimming removes
    // it.
    return trimmed(out);
}

// The encoding is removed only from the XML declaration and only when `keepEncoding` is false.
// Other instructions keep their content as it is, even if it has a word `encoding` in it.
std::string piXml(xmlNodePtr n, bool keepEncoding) {
    std::string content = str(n->content);
    if (isDeclaration(n) && !keepEncoding) content = withoutEncoding(content);
    std::string out = "<?";
    out += str(n->name);
    if (!content.empty()) {
        out += ' ';
        out += content;
    }
    return out + "?>";
}

}  // namespace

// `storage` must be empty on entry, since collectText appends to it. The view returned points
// either into the node or into `storage`, so both must outlive its use.
std::string_view nodeTextView(xmlNodePtr n, bool trim, std::string& storage) {
    std::string_view text;
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        text = str(n->content);
        break;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE: {
        // A leaf element (or an attribute) has one text child: its content as it stands.
        xmlNodePtr c = n->children;
        // With a second child the text is in several parts, and with an element or a reference as
        // the only child it lies deeper; both cases go to collectText. A node without children
        // goes there too and gives "".
        if (c && !c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)) {
            text = str(c->content);
            break;
        }
        collectText(c, storage);
        text = storage;
        break;
    }
    case XML_ENTITY_REF_NODE: {
        // An entity reference alone: its own content, as within an element.
        xmlNode ref = *n;
        // The walk would otherwise run on into the siblings after the reference. The link is cut
        // in a local copy, so the tree itself is untouched.
        ref.next = nullptr;
        collectText(&ref, storage);
        text = storage;
        break;
    }
    default:
        break;
    }
    // Trimming only narrows the view; the node's content and `storage` keep their white space.
    if (trim) {
        while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
        while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    }
    return text;
}

std::string nodeText(xmlNodePtr n, bool trim) {
    std::string storage;
    const std::string_view text = nodeTextView(n, trim, storage);
    // Nothing was collected, so the view lies in the node's own content (or is empty) and has to
    // be copied.
    if (storage.empty()) return std::string(text);
    // The text was collected: cut it to size in place.
    storage.erase(0, static_cast<std::size_t>(text.data() - storage.data()));
    // After the erase the view's characters are out of date, but its size still holds. For "  ab "
    // the view starts at 2 with size 2: the erase leaves "ab ", the resize "ab".
    storage.resize(text.size());
    return storage;
}

// The parent test means an `xml` instruction taken out of its document no longer counts as a
// declaration, and piXml then writes its encoding as well.
bool isDeclaration(const xmlNode* n) {
    return n->type == XML_PI_NODE && n->parent && isDocument(n->parent) && xmlStrEqual(n->name, xc("xml"));
}

// For version="1.0" encoding="gb2312" and the name `encoding`, the match is at 14, the equals sign
// at 22 and the quotes at 23 and 30, so the result is the 6 characters from 24.
std::string declarationValue(std::string_view content, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = content.find(name, pos)) != std::string_view::npos) {
        // The name must start the content or follow white space, so `encoding` is not found at the
        // end of a longer name such as `myencoding`.
        const bool boundary = pos == 0 || isXmlSpace(content[pos - 1]);
        std::size_t i = pos + name.size();
        // Moved past the match before the tests below, so that each `continue` searches further on
        // and the loop ends.
        pos = i;
        if (!boundary) continue;
        while (i < content.size() && isXmlSpace(content[i])) ++i;
        if (i >= content.size() || content[i] != '=') continue;
        ++i;
        while (i < content.size() && isXmlSpace(content[i])) ++i;
        if (i >= content.size() || (content[i] != '"' && content[i] != '\'')) continue;
        const std::size_t close = content.find(content[i], i + 1);
        if (close == std::string_view::npos) return {};
        return std::string(content.substr(i + 1, close - i - 1));
    }
    return {};
}

// Single quotes stay as they are, because attribute values are written between double quotes.
std::string escape(std::string_view s, EscapeFor where) {
    const bool attribute = where == EscapeFor::Attribute;
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        // In text a bare ]]> is not allowed by XML, so the closing bracket is always escaped
        // there; an attribute value may contain it.
        case '>': out += attribute ? ">" : "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        // A parser turns a raw tab or line feed in an attribute value into a space; as character
        // references they survive being read again.
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        // Escaped in text too, because a parser turns a raw carriage return into a line feed.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string nodeXml(xmlNodePtr n) {
    switch (n->type) {
    case XML_ELEMENT_NODE:
        return elementXml(n, "UTF-8");
    case XML_TEXT_NODE:
        return escape(str(n->content), EscapeFor::Text);
    case XML_CDATA_SECTION_NODE:
        return std::string("<![CDATA[") + str(n->content) + "]]>";
    case XML_COMMENT_NODE:
        return std::string("<!--") + str(n->content) + "-->";
    case XML_PI_NODE:
        return piXml(n, false);
    case XML_ENTITY_REF_NODE:
        return std::string("&") + str(n->name) + ";";
    case XML_ATTRIBUTE_NODE:
        // The value is taken untrimmed with its entities expanded and then escaped anew, so a
        // reference in the source comes out as the text it stood for.
        return qualifiedName(n) + "=\"" + escape(nodeText(n, false), EscapeFor::Attribute) + "\"";
    case XML_DTD_NODE:
        return saveTree(n, "UTF-8");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: {
        std::string out;
        for (xmlNodePtr c = n->children; c; c = c->next) {
            // Each child goes through this same function, so the declaration reaches piXml with
            // `keepEncoding` false.
            out += nodeXml(c);
            out += "\r\n";
        }
        return out;
    }
    default:
        return {};
    }
}

// Finds the encoding first, then writes the top-level nodes one by one, each followed by CR LF.
// Pieces are made in UTF-8 and converted singly, except for elements in another encoding, which
// libxml2 encodes itself, and UTF-16, which is converted as a whole at the end.
std::string documentBytes(xmlDocPtr doc) {
    std::string encoding;
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        if (isDeclaration(c)) encoding = declarationValue(str(c->content), "encoding");
    }
    const std::string upper = kt::toUpperAscii(encoding);
    const bool utf16 = upper == "UTF-16" || upper == "UCS-2" || upper == "UNICODE";
    // True for UTF-16 as well: it says that the pieces are gathered in UTF-8, not that the file
    // will be UTF-8.
    const bool utf8 = encoding.empty() || upper == "UTF-8" || utf16;

    std::string out;
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        std::string piece;
        if (c->type == XML_PI_NODE) {
            piece = piXml(c, true);
        } else if (c->type == XML_ELEMENT_NODE && !utf8) {
            bool ok = false;
            // Giving libxml2 the target encoding lets it write a character reference for what the
            // encoding lacks. The bytes are already encoded, so this branch skips the conversion
            // below.
            piece = saveTree(c, encoding.c_str(), &ok);
            if (!ok) kt::raise(kt::E_FAIL, "不支持切换到指定的编码“" + encoding + "”。");
            out += piece;
            out += "\r\n";
            continue;
        } else {
            piece = nodeXml(c);
        }
        out += utf8 ? piece : kt::convertCharset(piece, "UTF-8", encoding.c_str());
        out += "\r\n";
    }
    if (utf16) {
        std::u16string wide = kt::utf8ToUtf16(out);
        // The byte order mark for little-endian, so each unit follows with its low byte first:
        // U+4E2D becomes 2D 4E. A character beyond U+FFFF is two units and is written as four
        // bytes.
        std::string bytes = "\xFF\xFE";
        for (char16_t ch : wide) {
            bytes += static_cast<char>(ch & 0xFF);
            bytes += static_cast<char>(ch >> 8);
        }
        return bytes;
    }
    return out;
}

}  // namespace kt::msxml::detail
