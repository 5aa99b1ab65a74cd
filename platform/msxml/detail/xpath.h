// XPath 1.0 selections (selectNodes, selectSingleNode).
#pragma once

#include <string_view>
#include <vector>

#include <libxml/tree.h>

#include "platform/msxml/detail/tree.h"

namespace kt::msxml::detail {

/// The nodes `expression` selects from `context`, in document order, with the
/// prefixes of `settings.namespaces` bound. Namespace nodes and nodes inside a DTD
/// are left out. Throws ComError (E_FAIL, with the evaluator's message) for an
/// expression that does not parse or does not give a node set.
std::vector<xmlNodePtr> selectNodes(xmlNodePtr context, std::string_view expression, const DocSettings& settings);
/// The first of those nodes, or null; a plain child path ("ps/p") is walked only as
/// far as its first match.
xmlNodePtr selectFirst(xmlNodePtr context, std::string_view expression, const DocSettings& settings);

/// Parses a SelectionNamespaces value ("xmlns:a='urn:x' xmlns:b=\"urn:y\"") into
/// prefix and URI pairs; throws ComError (E_INVALIDARG) for malformed text.
std::vector<std::pair<std::string, std::string>> parseSelectionNamespaces(std::string_view text);

}  // namespace kt::msxml::detail
