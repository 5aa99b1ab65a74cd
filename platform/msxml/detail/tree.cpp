// Node lifetime and tree changes.
//
// Contents:
//   holder counts       - acquire, release, freeIfUnheld and the subtree walks
//   documents           - newDocument, takeDocument, docInfo
//   tree changes        - unlinkNode, removeChildren, linkChild, moveToDocument
//   names               - qualifiedName, findAttribute
#include "platform/msxml/detail/tree.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <libxml/parser.h>

#include "common/comerror.h"

namespace kt::msxml::detail {

namespace {

// Documents on different threads share only this counter.
std::atomic<std::uint64_t> g_treeVersion{1};

std::intptr_t count(const xmlNode* n) { return reinterpret_cast<std::intptr_t>(n->_private); }
void setCount(xmlNodePtr n, std::intptr_t c) { n->_private = reinterpret_cast<void*>(c); }

bool isDtdPart(const xmlNode* n) {
    switch (n->type) {
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_NAMESPACE_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return true;
    default:
        return false;
    }
}

// Calls fn for every node of the subtree under `top` (top included), attributes and
// their children included, without entering entity declarations.
template <class Fn>
bool anyInSubtree(xmlNodePtr top, Fn fn) {
    xmlNodePtr cur = top;
    while (cur) {
        if (fn(cur)) return true;
        if (cur->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = cur->properties; a; a = a->next) {
                if (fn(reinterpret_cast<xmlNodePtr>(a))) return true;
                for (xmlNodePtr c = a->children; c; c = c->next) {
                    if (fn(c)) return true;
                }
            }
        }
        if (cur->children && cur->type != XML_ENTITY_REF_NODE && cur->type != XML_DTD_NODE) {
            cur = cur->children;
            continue;
        }
        while (cur != top && !cur->next) cur = cur->parent;
        if (cur == top) break;
        cur = cur->next;
    }
    return false;
}

long heldInSubtree(xmlNodePtr top) {
    long sum = 0;
    anyInSubtree(top, [&](xmlNodePtr n) { sum += static_cast<long>(count(n)); return false; });
    return sum;
}

void freeDocument(xmlDocPtr doc) {
    delete static_cast<DocInfo*>(doc->_private);
    doc->_private = nullptr;
    xmlFreeDoc(doc);
}

}  // namespace

void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        LIBXML_TEST_VERSION
        xmlInitParser();
    });
}

std::uint64_t treeVersion() { return g_treeVersion.load(std::memory_order_relaxed); }
void treeChanged() { g_treeVersion.fetch_add(1, std::memory_order_relaxed); }

DocInfo& docInfo(xmlDocPtr doc) { return *static_cast<DocInfo*>(doc->_private); }

xmlDocPtr newDocument(const DocSettings& settings) {
    initLibxml();
    xmlDocPtr doc = xmlNewDoc(xc("1.0"));
    if (!doc) throw std::bad_alloc();
    return takeDocument(doc, settings, DocOrigin::Fresh);
}

xmlDocPtr takeDocument(xmlDocPtr doc, const DocSettings& settings, DocOrigin origin) {
    // A copied tree may carry counts of the tree it came from; a fresh one holds
    // nothing, and walking it would only cost a pass over every node.
    if (origin == DocOrigin::Copied) {
        for (xmlNodePtr c = doc->children; c; c = c->next) {
            anyInSubtree(c, [](xmlNodePtr n) { setCount(n, 0); return false; });
        }
    }
    auto* info = new DocInfo;
    info->settings = settings;
    doc->_private = info;
    return doc;
}

void acquire(xmlNodePtr n) {
    if (isDocument(n)) {
        ++docInfo(reinterpret_cast<xmlDocPtr>(n)).refs;
        return;
    }
    setCount(n, count(n) + 1);
    ++docInfo(n->doc).refs;
}

void release(xmlNodePtr n) {
    xmlDocPtr doc = documentOf(n);
    if (!isDocument(n)) {
        setCount(n, count(n) - 1);
        if (count(n) == 0) freeIfUnheld(n);
    }
    if (--docInfo(doc).refs == 0) freeDocument(doc);
}

void freeIfUnheld(xmlNodePtr n) {
    if (!n || isDocument(n)) return;
    xmlNodePtr top = n;
    for (;;) {
        if (count(top) > 0) return;
        xmlNodePtr p = top->parent;
        if (!p) break;
        if (isDocument(p) || isDtdPart(p)) return;  // inside a tree: the document owns it
        top = p;
    }
    if (isDtdPart(top)) return;
    if (anyInSubtree(top, [](xmlNodePtr x) { return count(x) > 0; })) return;
    xmlFreeNode(top);
}

bool isDomNode(xmlNodePtr n) {
    if (!n || n->type == XML_NAMESPACE_DECL) return false;
    for (xmlNodePtr p = n; p && !isDocument(p); p = p->parent) {
        if (p->type != XML_DTD_NODE && isDtdPart(p)) return false;
        if (p != n && p->type == XML_DTD_NODE) return false;
    }
    return true;
}

xmlNodePtr firstDomChild(xmlNodePtr n) {
    if (n->type == XML_ENTITY_REF_NODE || n->type == XML_DTD_NODE) return nullptr;
    return n->children;
}

bool isAncestorOrSelf(xmlNodePtr ancestor, xmlNodePtr n) {
    for (xmlNodePtr p = n; p; p = p->parent) {
        if (p == ancestor) return true;
    }
    return false;
}

void unlinkNode(xmlNodePtr n) {
    if (!n->parent) {
        freeIfUnheld(n);
        return;
    }
    if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) {
        // Redirects references to namespace declarations outside the subtree to
        // copies the document keeps, so the subtree never points into freed nodes.
        if (xmlDOMWrapRemoveNode(nullptr, n->doc, n, 0) != 0) xmlUnlinkNode(n);
    } else {
        xmlUnlinkNode(n);
    }
    treeChanged();
    freeIfUnheld(n);
}

void removeChildren(xmlNodePtr parent) {
    xmlNodePtr c = firstDomChild(parent);
    while (c) {
        xmlNodePtr next = c->next;
        unlinkNode(c);
        c = next;
    }
    treeChanged();
}

void removeAttributes(xmlNodePtr element, const xmlChar* qname) {
    std::string_view name(reinterpret_cast<const char*>(qname));
    while (xmlAttrPtr a = findAttribute(element, name)) unlinkNode(reinterpret_cast<xmlNodePtr>(a));
}

void linkChild(xmlNodePtr parent, xmlNodePtr n, xmlNodePtr before) {
    n->parent = parent;
    if (!before) {
        n->next = nullptr;
        n->prev = parent->last;
        if (parent->last) parent->last->next = n;
        else parent->children = n;
        parent->last = n;
    } else {
        n->next = before;
        n->prev = before->prev;
        if (before->prev) before->prev->next = n;
        else parent->children = n;
        before->prev = n;
    }
    // xmlReconciliateNs looks declarations up from the top of the subtree only, so a
    // declaration on a descendant (the `dt` prefix of a typed `img`) was declared a
    // second time on the top; the DOM-wrapper variant looks them up per node.
    if (n->type == XML_ELEMENT_NODE) xmlDOMWrapReconcileNamespaces(nullptr, n, 0);
    treeChanged();
}

void moveToDocument(xmlNodePtr n, xmlDocPtr doc) {
    xmlDocPtr from = n->doc;
    if (from == doc) return;
    const long moved = heldInSubtree(n);
    if (xmlDOMWrapAdoptNode(nullptr, from, n, doc, nullptr, 0) != 0) kt::raise(kt::E_FAIL, "无法将节点移入另一个文档。");
    docInfo(doc).refs += moved;
    DocInfo& old = docInfo(from);
    old.refs -= moved;
    treeChanged();
    if (old.refs == 0) freeDocument(from);
}

std::string qualifiedName(const xmlNode* n) {
    std::string name = n->name ? reinterpret_cast<const char*>(n->name) : "";
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && n->ns->prefix) {
        return std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + name;
    }
    return name;
}

xmlAttrPtr findAttribute(xmlNodePtr element, std::string_view qname) {
    if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        const char* local = reinterpret_cast<const char*>(a->name);
        if (a->ns && a->ns->prefix) {
            const char* prefix = reinterpret_cast<const char*>(a->ns->prefix);
            const std::size_t pl = std::strlen(prefix);
            if (qname.size() == pl + 1 + std::strlen(local) && qname.compare(0, pl, prefix) == 0 && qname[pl] == ':' &&
                qname.substr(pl + 1) == local) {
                return a;
            }
        } else if (qname == local) {
            return a;
        }
    }
    return nullptr;
}

}  // namespace kt::msxml::detail
