/*
 * Presents the attributes of one element as a collection that can be indexed, searched by name and
 * enumerated, working directly on the libxml2 attribute list. Access by position goes through a
 * cached vector that is rebuilt when the tree version has moved, while access by name searches the
 * element itself. Attaching an attribute links it by hand and then announces the change, which
 * makes such caches stale. Enumeration is a cursor over the positions.
 */
#include "platform/msxml/domnamednodemap.h"

#include "platform/msxml/domnode.h"
#include "platform/msxml/guids.h"

namespace kt::msxml {

Ref<DomNamedNodeMap> DomNamedNodeMap::of(xmlNodePtr element) {
    Ref<DomNamedNodeMap> map(new DomNamedNodeMap);
    map->m_element = detail::NodeHandle(element);
    return map;
}

const std::vector<xmlNodePtr>& DomNamedNodeMap::nodes() const {
    // The cached pointers are good for one tree version. Callers use the returned reference at
    // once, since a later call may refill the vector.
    if (m_version != detail::treeVersion()) {
        m_cache.clear();
        // libxml2 keeps namespace declarations in a separate list, so walking `properties` leaves
        // them out.
        for (xmlAttrPtr a = m_element->properties; a; a = a->next) m_cache.push_back(reinterpret_cast<xmlNodePtr>(a));
        m_version = detail::treeVersion();
    }
    return m_cache;
}

long DomNamedNodeMap::length() const { return static_cast<long>(nodes().size()); }

Ref<DomNode> DomNamedNodeMap::item(long index) const {
    const auto& n = nodes();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= n.size()) return {};
    return DomNode::wrap(n[static_cast<std::size_t>(index)]);
}

Ref<DomNode> DomNamedNodeMap::getNamedItem(std::string_view qname) const {
    xmlAttrPtr a = detail::findAttribute(m_element.get(), qname);
    return a ? DomNode::wrap(reinterpret_cast<xmlNodePtr>(a)) : Ref<DomNode>();
}

Ref<DomNode> DomNamedNodeMap::setNamedItem(DomNode& attribute) {
    xmlNodePtr a = attribute.xmlNode();
    if (a->type != XML_ATTRIBUTE_NODE) kt::raise(kt::E_INVALIDARG, "参数不是属性节点。", "msxml3.dll");
    if (a->parent == m_element.get()) return Ref<DomNode>(&attribute);
    // An attribute must be removed from its element before it can join another.
    if (a->parent) kt::raise(kt::E_FAIL, "该属性已属于另一个元素。", "msxml3.dll");
    xmlNodePtr element = m_element.get();
    // Nodes of one tree must name the same document, so this precedes linking.
    if (a->doc != element->doc) detail::moveToDocument(a, element->doc);
    const std::string name = detail::qualifiedName(a);
    // Removes a namesake first, which keeps qualified names unique on the element.
    detail::removeAttributes(element, detail::xc(name.c_str()));
    // Append to the element's attribute list.
    auto* attr = reinterpret_cast<xmlAttrPtr>(a);
    attr->parent = element;
    attr->next = nullptr;
    attr->prev = nullptr;
    if (!element->properties) {
        element->properties = attr;
    } else {
        xmlAttrPtr last = element->properties;
        while (last->next) last = last->next;
        last->next = attr;
        attr->prev = last;
    }
    // Needed because the links were set directly; without it nodes() would go on serving the old
    // list.
    detail::treeChanged();
    return Ref<DomNode>(&attribute);
}

Ref<DomNode> DomNamedNodeMap::removeNamedItem(std::string_view qname) {
    xmlAttrPtr a = detail::findAttribute(m_element.get(), qname);
    if (!a) return {};
    // Wrapped before unlinking, so a handle exists when the node leaves the tree.
    Ref<DomNode> node = DomNode::wrap(reinterpret_cast<xmlNodePtr>(a));
    detail::unlinkNode(node->xmlNode());
    return node;
}

Ref<DomNode> DomNamedNodeMap::nextNode() {
    Ref<DomNode> n = item(m_cursor);
    // At the end the cursor stays put, so further calls give null until reset() or until an
    // attribute is added.
    if (n) ++m_cursor;
    return n;
}

const kt::TypeInfo& DomNamedNodeMap::typeInfo() const {
    using kt::Args;
    using kt::Variant;
    static const kt::TypeInfo t = kt::Members<DomNamedNodeMap>("IXMLDOMNamedNodeMap", kIidDomNamedNodeMap)
        .getIndexed("item", kt::DISPID_VALUE, {kt::in("index", kt::VT_I4)}, kt::VT_DISPATCH,
                    [](DomNamedNodeMap& s, Args a) { return Variant(s.item(a[0].i4())); })
        .get("length", 1, kt::VT_I4, [](DomNamedNodeMap& s) { return Variant(static_cast<std::int32_t>(s.length())); })
        .method("getNamedItem", 2, {kt::in("name", kt::VT_BSTR)}, kt::VT_DISPATCH,
                [](DomNamedNodeMap& s, Args a) { return Variant(s.getNamedItem(a[0].bstr().utf8())); })
        .method("setNamedItem", 3, {kt::in("newItem", kt::VT_DISPATCH)}, kt::VT_DISPATCH,
                [](DomNamedNodeMap& s, Args a) { return Variant(s.setNamedItem(DomNode::required(a[0]))); })
        .method("removeNamedItem", 4, {kt::in("name", kt::VT_BSTR)}, kt::VT_DISPATCH,
                [](DomNamedNodeMap& s, Args a) { return Variant(s.removeNamedItem(a[0].bstr().utf8())); })
        .method("nextNode", 5, {}, kt::VT_DISPATCH, [](DomNamedNodeMap& s, Args) { return Variant(s.nextNode()); })
        .sub("reset", 6, {}, [](DomNamedNodeMap& s, Args) { s.reset(); })
        .build();
    return t;
}

}  // namespace kt::msxml
