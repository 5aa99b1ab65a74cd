/*
 * Selects nodes of a libxml2 tree by XPath expression. Both selection functions first test whether
 * the expression is a plain child path; if so they walk the children directly, otherwise libxml2's
 * evaluator runs with the prefixes held in the settings. Those prefixes have the form that
 * parseSelectionNamespaces makes from a string of xmlns declarations. The nodes returned are bare
 * pointers without a holder count, so a caller must keep the tree alive, or take handles, before
 * anything changes it.
 */
#include "platform/msxml/detail/xpath.h"

#include <memory>
#include <string>

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "common/comerror.h"

namespace kt::msxml::detail {

namespace {

// Filled by captureXPathError during an evaluation and read afterwards for the exception text.
struct XPathError {
    std::string message;
};

void captureXPathError(void* data, xmlErrorPtr err) {
    auto* e = static_cast<XPathError*>(data);
    // Keeps the first error only; later ones do not overwrite it.
    if (!e || !err || !e->message.empty()) return;
    e->message = err->message ? err->message : "XPath error";
    while (!e->message.empty() && e->message.back() == '\n') e->message.pop_back();
}

// These deleters let unique_ptr free libxml2's objects on every way out, including the exceptions
// thrown after an evaluation.
struct ContextFree {
    void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
    void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes above 127 fail this test, so a name with non-ASCII letters goes to the evaluator.
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The steps of a plain child path ("curve", "ps/p"): ASCII names without prefixes
// joined by "/". Anything else goes to the evaluator.
bool simplePath(std::string_view expr, std::vector<std::string_view>* steps = nullptr) {
    // For "ps/p" the first slash is at 2, giving the step "ps"; the search goes on from 3, finds
    // no slash and ends with "p".
    std::size_t start = 0;
    for (;;) {
        std::size_t end = expr.find('/', start);
        std::string_view step = expr.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // An empty step comes from an empty expression or from a slash that is leading, trailing
        // or doubled. The first-character test also turns away ".", "*" and "@id".
        if (step.empty() || !isNameStart(step.front())) return false;
        for (char c : step) {
            // Stops at the colon of a prefix, the bracket of a predicate and the parenthesis of a
            // function. Steps already stored stay in the vector, so it is to be used only when the
            // result is true.
            if (!isNameChar(c)) return false;
        }
        if (steps) steps->push_back(step);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Plain child paths are by far the most common selections; walking the children
// gives the nodes the evaluator would (element children of that name in no
// namespace, in document order) without compiling anything.
std::vector<xmlNodePtr> selectChildPath(xmlNodePtr context, const std::vector<std::string_view>& steps) {
    // Goes one level down per step. The nodes in `current` are all at the same depth and in
    // document order, so adding their children in turn keeps that order and cannot give a node
    // twice.
    std::vector<xmlNodePtr> current{context}, next;
    for (std::string_view step : steps) {
        next.clear();
        for (xmlNodePtr n : current) {
            for (xmlNodePtr c = firstDomChild(n); c; c = c->next) {
                if (c->type == XML_ELEMENT_NODE && !c->ns && step == reinterpret_cast<const char*>(c->name)) next.push_back(c);
            }
        }
        current.swap(next);
        if (current.empty()) break;
    }
    return current;
}

// The first node of a plain child path in document order: depth first over the
// steps, collecting nothing.
xmlNodePtr firstOnChildPath(xmlNodePtr node, std::string_view path) {
    // When a matching child leads nowhere, the loop tries the next one: for "ps/p" with an empty
    // first `ps`, the `p` is found under the second. The recursion is only as deep as the path has
    // steps.
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    for (xmlNodePtr c = firstDomChild(node); c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || c->ns || step != reinterpret_cast<const char*>(c->name)) continue;
        if (slash == std::string_view::npos) return c;
        if (xmlNodePtr found = firstOnChildPath(c, path.substr(slash + 1))) return found;
    }
    return nullptr;
}

// Contexts of other types, such as attributes and text nodes, are left to the evaluator.
bool walksChildren(xmlNodePtr context) { return context->type == XML_ELEMENT_NODE || isDocument(context); }

}  // namespace

xmlNodePtr selectFirst(xmlNodePtr context, std::string_view expression, const DocSettings& settings) {
    if (walksChildren(context) && simplePath(expression)) return firstOnChildPath(context, expression);
    // The evaluator has no shortcut here: the whole set is built and its first node taken.
    const std::vector<xmlNodePtr> nodes = selectNodes(context, expression, settings);
    return nodes.empty() ? nullptr : nodes.front();
}

std::vector<xmlNodePtr> selectNodes(xmlNodePtr context, std::string_view expression, const DocSettings& settings) {
    initLibxml();
    if (walksChildren(context)) {
        std::vector<std::string_view> steps;
        if (simplePath(expression, &steps)) return selectChildPath(context, steps);
    }
    // libxml2 needs a terminating null, which a string_view does not promise.
    const std::string expr(expression);
    std::unique_ptr<xmlXPathContext, ContextFree> ctx(xmlXPathNewContext(documentOf(context)));
    if (!ctx) throw std::bad_alloc();
    XPathError error;
    // Relative expressions start from this node; without it they would have no place to start.
    ctx->node = context;
    ctx->error = captureXPathError;
    // Passed to captureXPathError as `data`, so `error` has to live until the evaluation is over.
    ctx->userData = &error;
    for (const auto& [prefix, uri] : settings.namespaces) {
        xmlXPathRegisterNs(ctx.get(), xc(prefix.c_str()), xc(uri.c_str()));
    }
    std::unique_ptr<xmlXPathObject, ObjectFree> result(xmlXPathEvalExpression(xc(expr.c_str()), ctx.get()));
    if (!result) {
        kt::raise(kt::E_FAIL, "表达式“" + expr + "”有误：" + (error.message.empty() ? "无法计算" : error.message),
                  "msxml");
    }
    // An expression such as count(p) is valid but gives a number; strings and booleans are refused
    // in the same way.
    if (result->type != XPATH_NODESET) kt::raise(kt::E_FAIL, "表达式“" + expr + "”没有得出节点集。", "msxml");
    std::vector<xmlNodePtr> nodes;
    // An empty result may come with a null set; both forms give an empty vector.
    if (xmlNodeSetPtr set = result->nodesetval) {
        nodes.reserve(static_cast<std::size_t>(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr n = set->nodeTab[i];
            // Namespace nodes in a result belong to the result object and are freed with it, so
            // they must not be returned. Declarations inside a DTD are dropped as well.
            if (isDomNode(n)) nodes.push_back(n);
        }
    }
    return nodes;
}

// Reads a list such as xmlns:a='urn:x' xmlns='urn:y', which gives the single pair a and urn:x.
// Empty or blank text gives an empty list.
std::vector<std::pair<std::string, std::string>> parseSelectionNamespaces(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    // Throws, so the code after a failed test can rely on the index and the quote it has just
    // checked.
    auto bad = [&] { kt::raise(kt::E_INVALIDARG, "SelectionNamespaces 属性的值无效：" + std::string(text), "msxml"); };
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text.compare(i, 5, "xmlns") != 0) bad();
        i += 5;
        std::string prefix;
        if (i < text.size() && text[i] == ':') {
            const std::size_t start = ++i;
            while (i < text.size() && text[i] != '=' && !isSpace(text[i])) ++i;
            prefix.assign(text.substr(start, i - start));
            // Refuses "xmlns:" with nothing before the equals sign.
            if (prefix.empty()) bad();
        }
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') bad();
        ++i;
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) bad();
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside.
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) bad();
        std::string uri(text.substr(i + 1, close - i - 1));
        i = close + 1;
        // A default namespace has no prefix to use in XPath 1.0; it is accepted and unused.
        if (!prefix.empty()) out.emplace_back(std::move(prefix), std::move(uri));
    }
    return out;
}

}  // namespace kt::msxml::detail
