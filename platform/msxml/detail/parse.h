// Parsing documents safely: no network, no external entities, no DTD loading.
#pragma once

#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "platform/msxml/detail/tree.h"

namespace kt::msxml::detail {

/// What went wrong in the last load; errorCode 0 when it went well.
struct ParseFailure {
    long errorCode = 0;   // 0xC00CE000 | the parser's error number, so always negative
    std::string reason;   // the parser's message
    long line = 0;        // 1-based; 0 when unknown
    long linepos = 0;     // 1-based column
    long filepos = 0;     // 0-based offset into the text
    std::string srcText;  // the line the error is on
    std::string url;
};

/// How the bytes to parse are encoded.
enum class InputEncoding {
    Utf8,    // text already converted to UTF-8 (loadXML); a declared encoding is ignored
    Detect,  // file bytes: byte order mark, then the declared encoding, else UTF-8
};

struct ParseResult {
    xmlDocPtr doc = nullptr;  // owned by the caller (wrap it at once); null on failure
    ParseFailure error;
};

/// Parses a document. Never touches the network, never loads an external DTD or
/// external entity and never substitutes entities (references stay references), so
/// nothing outside the bytes is read. Any error, namespace errors included, fails
/// the parse. Without `settings.preserveWhiteSpace` text nodes of white space only
/// are dropped (except under xml:space="preserve"); an XML declaration becomes the
/// processing instruction "xml" at the top of the document. With
/// `settings.prohibitDtd` a document with a DTD fails.
ParseResult parseDocument(std::string_view bytes, InputEncoding encoding, const DocSettings& settings,
                          const std::string& url);

}  // namespace kt::msxml::detail
