// DomNamedNodeMap: the attributes of an element (`attributes`).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/dispatch.h"
#include "platform/msxml/detail/tree.h"

namespace kt::msxml {

class DomNode;

/// The live attribute list of an element: by position (`item`, the default member,
/// Nothing outside the range) and by qualified name. Namespace declarations are not
/// attributes here.
class DomNamedNodeMap : public kt::Dispatch {
public:
    static Ref<DomNamedNodeMap> of(xmlNodePtr element);

    const kt::TypeInfo& typeInfo() const override;

    long length() const;
    Ref<DomNode> item(long index) const;
    Ref<DomNode> getNamedItem(std::string_view qname) const;
    /// Adds a detached attribute node (replacing one of the same name); returns it.
    Ref<DomNode> setNamedItem(DomNode& attribute);
    /// Removes the named attribute and returns it, or null when there is none.
    Ref<DomNode> removeNamedItem(std::string_view qname);
    Ref<DomNode> nextNode();
    void reset() { m_cursor = 0; }

private:
    DomNamedNodeMap() { apartmentThreaded(); }  // as its nodes
    const std::vector<xmlNodePtr>& nodes() const;

    detail::NodeHandle m_element;
    mutable std::vector<xmlNodePtr> m_cache;
    mutable std::uint64_t m_version = 0;
    long m_cursor = 0;
};

}  // namespace kt::msxml
