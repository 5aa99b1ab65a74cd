// The member tables shared by the node kinds and the document.
//
// Dispatch ids: 1-39 every node, 40-49 elements, 50-59 character data, 60-64
// attributes and processing instructions, 100 and up the document.
#pragma once

#include <string>

#include "common/convert.h"
#include "common/dispatch.h"
#include "platform/msxml/domdocument.h"
#include "platform/msxml/domnamednodemap.h"
#include "platform/msxml/domnode.h"
#include "platform/msxml/domnodelist.h"

namespace kt::msxml::detail {

/// The text of an automation value for a text-taking member; Null and Empty give "".
inline std::string textArg(const kt::Variant& v) {
    // A missing optional argument counts as empty too. These cases are settled first, so they
    // never reach the conversion below. Strings are then taken as they are, and other values go
    // through changeType, so the number 12 becomes "12".
    if (v.isNull() || v.isEmpty() || v.isMissing()) return {};
    if (v.isString()) return v.bstr().utf8();
    return kt::changeType(v, kt::VT_BSTR).bstr().utf8();
}

// Reads argument i as a string without converting it, so it is meant for parameters declared
// kt::VT_BSTR, as in all its uses here. A kt::VT_VARIANT parameter goes through textArg() instead,
// which also takes numbers, Null and Empty.
inline std::string str(kt::Args a, std::size_t i) { return a[i].bstr().utf8(); }

// Registers ids 1 to 29 on the member table of T. The lambdas call the methods on T itself, so T
// must offer every method named here, or the instantiation does not compile. Ids must stay unique
// within one T, which may also get the element members from 40 on; a new member for every node
// belongs in the free part of the range, 30 to 39.
template <class T>
void addNodeMembers(kt::Members<T>& m) {
    using kt::Args;
    using kt::Variant;
    // One chained expression builds the whole table. The setters follow the declared type:
    // nodeValue is a kt::VT_VARIANT and is turned into text by textArg(), text is a kt::VT_BSTR
    // and is read directly, and dataType and nodeTypedValue pass the value on untouched. The
    // members specified and parsed do not ask the node at all and give True for every kind.
    m.get("nodeName", 1, kt::VT_BSTR, [](T& s) { return Variant(s.nodeName()); })
        .prop("nodeValue", 2, kt::VT_VARIANT, [](T& s) { return s.nodeValue(); },
              [](T& s, Variant& v) { s.setNodeValue(textArg(v)); })
        .get("nodeType", 3, kt::VT_I4, [](T& s) { return Variant(static_cast<std::int32_t>(s.nodeType())); })
        .get("parentNode", 4, kt::VT_DISPATCH, [](T& s) { return Variant(s.parentNode()); })
        .get("childNodes", 5, kt::VT_DISPATCH, [](T& s) { return Variant(s.childNodes()); })
        .get("firstChild", 6, kt::VT_DISPATCH, [](T& s) { return Variant(s.firstChild()); })
        .get("lastChild", 7, kt::VT_DISPATCH, [](T& s) { return Variant(s.lastChild()); })
        .get("previousSibling", 8, kt::VT_DISPATCH, [](T& s) { return Variant(s.previousSibling()); })
        .get("nextSibling", 9, kt::VT_DISPATCH, [](T& s) { return Variant(s.nextSibling()); })
        .get("attributes", 10, kt::VT_DISPATCH, [](T& s) { return Variant(s.attributes()); })
        .method("insertBefore", 11, {kt::in("newChild", kt::VT_DISPATCH), kt::opt("refChild", kt::VT_VARIANT)},
                kt::VT_DISPATCH,
                [](T& s, Args a) {
                    // refChild is optional. Anything that is not an object, a missing argument
                    // included, becomes a null pointer, which in the DOM means to insert at the
                    // end. An object has to pass DomNode::required(), just like newChild.
                    DomNode* ref = a[1].isObject() ? &DomNode::required(a[1]) : nullptr;
                    // Both arguments have been turned into nodes by the time insertBefore() runs,
                    // so the tree is not touched before that.
                    return Variant(s.insertBefore(DomNode::required(a[0]), ref));
                })
        .method("replaceChild", 12, {kt::in("newChild", kt::VT_DISPATCH), kt::in("oldChild", kt::VT_DISPATCH)},
                kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.replaceChild(DomNode::required(a[0]), DomNode::required(a[1]))); })
        .method("removeChild", 13, {kt::in("childNode", kt::VT_DISPATCH)}, kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.removeChild(DomNode::required(a[0]))); })
        .method("appendChild", 14, {kt::in("newChild", kt::VT_DISPATCH)}, kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.appendChild(DomNode::required(a[0]))); })
        .method("hasChildNodes", 15, {}, kt::VT_BOOL, [](T& s, Args) { return Variant(s.hasChildNodes()); })
        .get("ownerDocument", 16, kt::VT_DISPATCH, [](T& s) { return Variant(s.ownerDocument()); })
        .method("cloneNode", 17, {kt::in("deep", kt::VT_BOOL)}, kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.cloneNode(a[0].boolValue())); })
        .get("nodeTypeString", 18, kt::VT_BSTR, [](T& s) { return Variant(s.nodeTypeString()); })
        .prop("text", 19, kt::VT_BSTR, [](T& s) { return Variant(s.textString()); },
              [](T& s, Variant& v) { s.setText(v.bstr().utf8()); })
        .get("specified", 20, kt::VT_BOOL, [](T&) { return Variant(true); })
        .get("xml", 21, kt::VT_BSTR, [](T& s) { return Variant(s.xml()); })
        .method("selectNodes", 22, {kt::in("queryString", kt::VT_BSTR)}, kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.selectNodes(str(a, 0))); })
        .method("selectSingleNode", 23, {kt::in("queryString", kt::VT_BSTR)}, kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.selectSingleNode(str(a, 0))); })
        .prop("dataType", 24, kt::VT_VARIANT, [](T& s) { return s.dataType(); },
              [](T& s, Variant& v) { s.setDataType(v); })
        .prop("nodeTypedValue", 25, kt::VT_VARIANT, [](T& s) { return s.nodeTypedValue(); },
              [](T& s, Variant& v) { s.setNodeTypedValue(v); })
        .get("baseName", 26, kt::VT_BSTR, [](T& s) { return Variant(s.baseName()); })
        .get("prefix", 27, kt::VT_BSTR, [](T& s) { return Variant(s.prefix()); })
        .get("namespaceURI", 28, kt::VT_BSTR, [](T& s) { return Variant(s.namespaceURI()); })
        .get("parsed", 29, kt::VT_BOOL, [](T&) { return Variant(true); });
}

// Adds ids 40 to 44, which do not overlap those of addNodeMembers(), so one T can take both sets.
// getElementsByTagName has a function of its own and must be added separately.
template <class T>
void addElementMembers(kt::Members<T>& m) {
    using kt::Args;
    using kt::Variant;
    // tagName is the nodeName of the same object under a second id. getAttribute hands on the
    // Variant it gets, so the result need not be a string. setAttribute puts its value through
    // textArg(): 12 is stored as "12", and Null or Empty as an empty string.
    m.get("tagName", 40, kt::VT_BSTR, [](T& s) { return Variant(s.nodeName()); })
        .method("getAttribute", 41, {kt::in("name", kt::VT_BSTR)}, kt::VT_VARIANT,
                [](T& s, Args a) { return s.getAttribute(str(a, 0)); })
        .sub("setAttribute", 42, {kt::in("name", kt::VT_BSTR), kt::in("value", kt::VT_VARIANT)},
             [](T& s, Args a) { s.setAttribute(str(a, 0), textArg(a[1])); })
        .sub("removeAttribute", 43, {kt::in("name", kt::VT_BSTR)}, [](T& s, Args a) { s.removeAttribute(str(a, 0)); })
        .method("getAttributeNode", 44, {kt::in("name", kt::VT_BSTR)}, kt::VT_DISPATCH,
                [](T& s, Args a) { return Variant(s.getAttributeNode(str(a, 0))); });
}

// Kept apart from addElementMembers() so that a T without attribute methods can have it as well:
// getElementsByTagName() is all that T needs. The id 45 lies in the element range whichever T it
// is added to.
template <class T>
void addGetElementsByTagName(kt::Members<T>& m) {
    m.method("getElementsByTagName", 45, {kt::in("tagName", kt::VT_BSTR)}, kt::VT_DISPATCH,
             [](T& s, kt::Args a) { return kt::Variant(s.getElementsByTagName(str(a, 0))); });
}

}  // namespace kt::msxml::detail
