/*
 * Serves two kinds of node list from one vector: a fixed selection, and the children of a held
 * parent, refilled on demand. Indexed access, length and the nextNode cursor all read it through
 * nodes(), so they agree on the current state.
 */
#include "platform/msxml/domnodelist.h"

#include "platform/msxml/domnode.h"
#include "platform/msxml/guids.h"

namespace kt::msxml {

Ref<DomNodeList> DomNodeList::ofNodes(const std::vector<xmlNodePtr>& nodes) {
    Ref<DomNodeList> list(new DomNodeList);
    list->m_held.reserve(nodes.size());
    for (xmlNodePtr n : nodes) list->m_held.emplace_back(n);
    // The cache holds bare pointers; the handles in m_held keep them valid.
    list->m_cache = nodes;
    return list;
}

Ref<DomNodeList> DomNodeList::childrenOf(xmlNodePtr parent) {
    Ref<DomNodeList> list(new DomNodeList);
    list->m_parent = detail::NodeHandle(parent);
    return list;
}

DomNodeList::~DomNodeList() = default;

const std::vector<xmlNodePtr>& DomNodeList::nodes() const {
    // A list of children looks at the tree again after any change; a selection's
    // nodes are held and never change.
    if (m_parent && m_version != detail::treeVersion()) {
        m_cache.clear();
        for (xmlNodePtr c = detail::firstDomChild(m_parent.get()); c; c = c->next) m_cache.push_back(c);
        // Until the version moves again, a loop over item() costs one sibling walk.
        m_version = detail::treeVersion();
    }
    return m_cache;
}

long DomNodeList::length() const { return static_cast<long>(nodes().size()); }

Ref<DomNode> DomNodeList::item(long index) const {
    const auto& n = nodes();
    if (index < 0 || static_cast<std::size_t>(index) >= n.size()) return {};
    xmlNodePtr node = n[static_cast<std::size_t>(index)];
    // A count of 1 means no caller holds the last wrapper, so it can be reused unnoticed; if
    // rewrap refuses, a new one is made.
    if (m_last && m_last->refCount() == 1 && m_last->rewrap(node)) return m_last;
    m_last = DomNode::wrap(node);
    return m_last;
}

Ref<DomNode> DomNodeList::nextNode() {
    // The cursor is a position: after two children it stays at 2, so a third appended later is
    // still returned.
    Ref<DomNode> n = item(m_cursor);
    if (n) ++m_cursor;
    return n;
}

const kt::TypeInfo& DomNodeList::typeInfo() const {
    static const kt::TypeInfo t = kt::Members<DomNodeList>("IXMLDOMNodeList", kIidDomNodeList)
        .getIndexed("item", kt::DISPID_VALUE, {kt::in("index", kt::VT_I4)}, kt::VT_DISPATCH,
                    [](DomNodeList& s, kt::Args a) { return kt::Variant(s.item(a[0].i4())); })
        .get("length", 1, kt::VT_I4, [](DomNodeList& s) { return kt::Variant(static_cast<std::int32_t>(s.length())); })
        .method("nextNode", 2, {}, kt::VT_DISPATCH, [](DomNodeList& s, kt::Args) { return kt::Variant(s.nextNode()); })
        .sub("reset", 3, {}, [](DomNodeList& s, kt::Args) { s.reset(); })
        .build();
    return t;
}

}  // namespace kt::msxml
