// DomNodeList: a list of nodes (childNodes, selectNodes, getElementsByTagName).
#pragma once

#include <cstdint>
#include <vector>

#include "common/dispatch.h"
#include "platform/msxml/detail/tree.h"

namespace kt::msxml {

class DomNode;

/// A node list. A list of children is live (it follows changes of the parent); a
/// selection is fixed when made and holds its nodes alive. `item` is the default
/// member and gives Nothing outside 0 … length − 1; nextNode walks the list from a
/// cursor that reset puts back to the start.
class DomNodeList : public kt::Dispatch {
public:
    /// A fixed list of these nodes.
    static Ref<DomNodeList> ofNodes(const std::vector<xmlNodePtr>& nodes);
    /// The live list of parent's children.
    static Ref<DomNodeList> childrenOf(xmlNodePtr parent);

    ~DomNodeList() override;
    const kt::TypeInfo& typeInfo() const override;

    long length() const;
    Ref<DomNode> item(long index) const;
    /// The node at the cursor, then advances; null at the end.
    Ref<DomNode> nextNode();
    void reset() { m_cursor = 0; }

private:
    DomNodeList() { apartmentThreaded(); }  // as its nodes
    const std::vector<xmlNodePtr>& nodes() const;

    std::vector<detail::NodeHandle> m_held;   // a selection
    detail::NodeHandle m_parent;              // a list of children
    mutable std::vector<xmlNodePtr> m_cache;  // the children when m_version was current
    mutable std::uint64_t m_version = 0;
    long m_cursor = 0;
    // The wrapper item() gave last. Once its caller has let go of it (only this list
    // holds it), the next item() points it at its node instead of making a new one:
    // nobody can tell, and a walk over the list makes one wrapper instead of one a node.
    mutable Ref<DomNode> m_last;
};

}  // namespace kt::msxml
