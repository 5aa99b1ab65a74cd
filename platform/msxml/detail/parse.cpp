#include "platform/msxml/detail/parse.h"

#include <climits>
#include <cstring>

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include "common/bstr.h"

namespace kt::msxml::detail {

namespace {

constexpr long kParseErrorBase = static_cast<long>(0xC00CE000u - 0x100000000ll);

struct Capture {
    bool failed = false;
    int code = 0;
    std::string message;
    int line = 0;
    int column = 0;
    xmlParserCtxtPtr dropBlanksOf = nullptr;  // the context whose elements drop white space
};

void ignoreGenericError(void*, const char*, ...) {}

// Keeps the first error of the parse; warnings do not fail a document.
void captureError(void* ctx, xmlErrorPtr err) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* cap = ctxt ? static_cast<Capture*>(ctxt->_private) : nullptr;
    if (!cap || !err || err->level < XML_ERR_ERROR || cap->failed) return;
    cap->failed = true;
    cap->code = err->code;
    cap->message = err->message ? err->message : "";
    while (!cap->message.empty() && (cap->message.back() == '\n' || cap->message.back() == ' ')) cap->message.pop_back();
    cap->line = err->line;
    cap->column = err->int2;
}

ParseFailure failure(const Capture& cap, std::string_view text, const std::string& url) {
    ParseFailure f;
    f.errorCode = kParseErrorBase | (cap.code & 0xFFF);
    f.reason = cap.message.empty() ? "XML 文档格式错误。" : cap.message;
    f.line = cap.line;
    f.linepos = cap.column;
    f.url = url;
    // The line's text and its offset, for srcText and filepos.
    std::size_t start = 0;
    for (int l = 1; l < cap.line && start < text.size(); ++l) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            start = text.size();
            break;
        }
        start = nl + 1;
    }
    if (cap.line > 0 && start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        f.srcText = std::string(text.substr(start, end - start));
        if (!f.srcText.empty() && f.srcText.back() == '\r') f.srcText.pop_back();
        f.filepos = static_cast<long>(start) + (cap.column > 0 ? cap.column - 1 : 0);
    }
    return f;
}

bool isBlank(const xmlChar* s) {
    if (!s) return true;
    for (; *s; ++s) {
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    }
    return true;
}

// Drops the text children of white space only, as a document that does not
// preserve white space shows its content; xml:space="preserve" keeps them.
void dropBlankChildren(xmlNodePtr element) {
    xmlNodePtr c = element->children;
    while (c) {
        xmlNodePtr next = c->next;
        if (c->type == XML_TEXT_NODE && isBlank(c->content) && xmlNodeGetSpacePreserve(element) != 1) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
}

// The end of an element, with its white space dropped while its children are still
// in the cache (a pass over the finished tree would visit every node again). Only
// the document's own parse does it: the content of an entity, parsed on a context of
// its own, keeps its text as it is.
void endElementDroppingBlanks(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* cap = ctxt ? static_cast<Capture*>(ctxt->_private) : nullptr;
    if (cap && cap->dropBlanksOf == ctxt && ctxt->node && ctxt->node->type == XML_ELEMENT_NODE) {
        dropBlankChildren(ctxt->node);
    }
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// The content of an XML declaration at the very start of the text, or nullopt.
bool declarationContent(std::string_view text, std::string& content) {
    if (text.size() < 6 || text.compare(0, 5, "<?xml") != 0) return false;
    const char c = text[5];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    const std::size_t end = text.find("?>", 5);
    if (end == std::string_view::npos) return false;
    std::string_view body = text.substr(5, end - 5);
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' || body.front() == '\n')) {
        body.remove_prefix(1);
    }
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\r' || body.back() == '\n')) {
        body.remove_suffix(1);
    }
    content.assign(body);
    return true;
}

std::string utf16ToUtf8Bytes(std::string_view bytes, bool bigEndian) {
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        wide += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return kt::utf16ToUtf8(wide);
}

}  // namespace

ParseResult parseDocument(std::string_view bytes, InputEncoding encoding, const DocSettings& settings,
                          const std::string& url) {
    initLibxml();
    ParseResult result;
    std::string converted;
    std::string_view text = bytes;
    bool utf8 = encoding == InputEncoding::Utf8;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.remove_prefix(3);
        utf8 = true;
    } else if (encoding == InputEncoding::Detect && text.size() >= 2 &&
               (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)) {
        converted = utf16ToUtf8Bytes(text.substr(2), text[0] == '\xFE');
        text = converted;
        utf8 = true;
    }

    Capture cap;
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        cap.failed = true;
        cap.code = text.empty() ? XML_ERR_DOCUMENT_EMPTY : XML_ERR_NO_MEMORY;
        cap.message = text.empty() ? "Document is empty" : "Document is too large";
        result.error = failure(cap, text, url);
        return result;
    }

    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!ctxt) throw std::bad_alloc();
    // Names are kept in the document's dictionary, as libxml2 parses by default: one
    // copy of each name instead of one per node. Nodes moved to another document get
    // their own copies (xmlDOMWrapAdoptNode), copies are made in the target document.
    int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES;
    if (utf8) options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(ctxt, options);
    // Whatever the process-wide defaults say (a context starts from them and keeps
    // their option bits): references stay references, no external subset or
    // parameter entity is loaded and nothing is validated against one.
    ctxt->options = options;
    ctxt->replaceEntities = 0;
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    ctxt->keepBlanks = 1;
    ctxt->_private = &cap;
    ctxt->sax->serror = captureError;
    if (!settings.preserveWhiteSpace && ctxt->sax->endElementNs == xmlSAX2EndElementNs) {
        cap.dropBlanksOf = ctxt;
        ctxt->sax->endElementNs = endElementDroppingBlanks;
    }
    // The encoding layer reports through the thread's generic handler, which
    // prints to standard error; the parse result carries what matters.
    static thread_local const bool quiet = [] {
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        return true;
    }();
    (void)quiet;
    if (utf8) xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    xmlParseDocument(ctxt);

    xmlDocPtr doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    const bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed && !cap.failed;
    if (!ok && !cap.failed) {
        // An error that did not come through the handler (another handler is set
        // for the whole process): take the parser's own record.
        const xmlError* last = &ctxt->lastError;
        cap.failed = true;
        cap.code = last->code ? last->code : XML_ERR_INTERNAL_ERROR;
        cap.message = last->message ? last->message : "";
        while (!cap.message.empty() && cap.message.back() == '\n') cap.message.pop_back();
        cap.line = last->line;
        cap.column = last->int2;
    }
    xmlFreeParserCtxt(ctxt);
    if (!ok) {
        if (doc) xmlFreeDoc(doc);
        result.error = failure(cap, text, url);
        return result;
    }
    if (settings.prohibitDtd && (doc->intSubset || doc->extSubset)) {
        xmlFreeDoc(doc);
        cap.failed = true;
        cap.code = XML_ERR_DOCTYPE_NOT_FINISHED;
        cap.message = "DTD is prohibited";
        cap.line = 1;
        cap.column = 1;
        result.error = failure(cap, text, url);
        return result;
    }

    std::string decl;
    if (declarationContent(text, decl)) {
        xmlNodePtr pi = xmlNewDocPI(doc, xc("xml"), xc(decl.c_str()));
        if (!pi) {
            xmlFreeDoc(doc);
            throw std::bad_alloc();
        }
        linkChild(reinterpret_cast<xmlNodePtr>(doc), pi, doc->children);
    }
    result.doc = takeDocument(doc, settings, DocOrigin::Fresh);
    docInfo(result.doc).url = url;
    return result;
}

}  // namespace kt::msxml::detail
