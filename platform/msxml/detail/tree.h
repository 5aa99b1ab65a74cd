// Node lifetime and tree changes on libxml2 trees.
//
// Contents:
//   DocSettings, DocInfo   - what a document keeps beside its libxml2 tree
//   acquire/release        - holder counts of nodes and documents
//   NodeHandle             - an owning handle to a node (what every wrapper holds)
//   tree changes           - linking, unlinking and moving nodes safely
//
// The rules: a document lives while anything holds it or one of its nodes. A node
// inside a document's tree lives as long as the document. A node outside any tree
// (created and not inserted, or removed) lives while something holds it or one of
// its descendants; when the last holder goes, the detached subtree is freed. The
// holder count of a node is kept in its `_private` field, the count of a document in
// the DocInfo its `_private` field points to. All of this runs on one thread, as
// every automation object here does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <libxml/tree.h>

namespace kt::msxml::detail {

/// A C string as libxml2's character type (what BAD_CAST does, without casting const away).
inline const xmlChar* xc(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

/// The settings of a document object; they survive loading new content.
struct DocSettings {
    bool preserveWhiteSpace = false;
    bool async = true;
    bool validateOnParse = true;
    bool resolveExternals = false;
    bool prohibitDtd = false;
    std::string selectionLanguage = "XSLPattern";
    std::string selectionNamespaces;                               // as the caller gave it
    std::vector<std::pair<std::string, std::string>> namespaces;   // prefix, URI parsed from it
};

struct DocInfo {
    long refs = 0;        // holders of the document and of its nodes
    DocSettings settings;
    std::string url;      // where the content was loaded from
};

/// Initialises libxml2 once for the process.
void initLibxml();

/// A new empty document (no dictionary, version 1.0) with these settings; nothing
/// holds it yet, so wrap it at once.
xmlDocPtr newDocument(const DocSettings& settings);
/// Whether a document handed to takeDocument is fresh from libxml2 (parsed or new:
/// its nodes' `_private` fields are all null) or copied from a tree that has counts.
enum class DocOrigin { Fresh, Copied };
/// Gives a document made by libxml2 its DocInfo and, for a copy, clears the holder
/// counts it may carry.
xmlDocPtr takeDocument(xmlDocPtr doc, const DocSettings& settings, DocOrigin origin = DocOrigin::Copied);

inline bool isDocument(const xmlNode* n) { return n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE; }
inline xmlDocPtr documentOf(xmlNodePtr n) { return isDocument(n) ? reinterpret_cast<xmlDocPtr>(n) : n->doc; }
DocInfo& docInfo(xmlDocPtr doc);

void acquire(xmlNodePtr n);
void release(xmlNodePtr n);

/// An owning handle: keeps its node (and the node's document) alive.
class NodeHandle {
public:
    NodeHandle() = default;
    explicit NodeHandle(xmlNodePtr n) : m_node(n) { if (m_node) acquire(m_node); }
    NodeHandle(const NodeHandle& o) : NodeHandle(o.m_node) {}
    NodeHandle(NodeHandle&& o) noexcept : m_node(std::exchange(o.m_node, nullptr)) {}
    NodeHandle& operator=(NodeHandle o) noexcept { std::swap(m_node, o.m_node); return *this; }
    ~NodeHandle() { if (m_node) release(m_node); }

    xmlNodePtr get() const { return m_node; }
    xmlNodePtr operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }

private:
    xmlNodePtr m_node = nullptr;
};

/// A counter bumped by every structural change of any tree, so that cached child
/// lists know when to look again.
std::uint64_t treeVersion();
void treeChanged();

/// Whether the node belongs to the DOM view of a tree (not a declaration inside a
/// DTD, not the content of an entity declaration, not a namespace node).
bool isDomNode(xmlNodePtr n);
/// The node's children as the DOM shows them (a DTD and an entity reference show none).
xmlNodePtr firstDomChild(xmlNodePtr n);

/// Whether `ancestor` is `n` or one of its ancestors.
bool isAncestorOrSelf(xmlNodePtr ancestor, xmlNodePtr n);

/// Takes a node out of its parent. Namespace references into the old context are
/// redirected so the subtree stays self-contained; the node is freed at once when
/// nothing holds it or any of its descendants.
void unlinkNode(xmlNodePtr n);
/// Takes every child of `parent` out (unlinkNode for each).
void removeChildren(xmlNodePtr parent);
/// Removes every attribute named `qname` from an element (unlinkNode for each).
void removeAttributes(xmlNodePtr element, const xmlChar* qname);
/// Links a detached node as a child of `parent` before `before` (at the end when
/// null). Adjacent text nodes are not merged, so every held node stays valid.
/// Namespace references of the subtree are resolved in the new context.
void linkChild(xmlNodePtr parent, xmlNodePtr n, xmlNodePtr before);
/// Moves a detached node into another document, carrying its holders' counts over;
/// the old document is freed when nothing holds it any more.
void moveToDocument(xmlNodePtr n, xmlDocPtr doc);
/// Frees a detached subtree when nothing holds any of its nodes; does nothing for a
/// node inside a tree.
void freeIfUnheld(xmlNodePtr n);

/// The qualified name of an element or attribute ("dt:dt").
std::string qualifiedName(const xmlNode* n);
/// The first attribute of an element with this qualified name, or null.
xmlAttrPtr findAttribute(xmlNodePtr element, std::string_view qname);

}  // namespace kt::msxml::detail
