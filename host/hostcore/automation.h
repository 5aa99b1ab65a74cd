// What every host of the automation objects does the same way, whatever its script
// side is (kthost's QJSEngine, ktbridge's browser pages): creating objects with the
// error JScript gives, telling properties from methods, finding events by the names
// pages use, the error numbers pages see, numbers, dates and strings as script has
// them, and by-reference event arguments handed back to the firer.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/dispatch.h"

namespace kt::hostcore {

/// The type information of an object whose members are dynamic: a name, no table.
kt::TypeInfo dynamicTypeInfo(std::string name);

/// kt::createObject with the error JScript gives for every failure: VB error 429
/// with the registry's reason in the description.
kt::Ref<kt::Dispatch> createObject(const std::string& progIdOrClsid);

/// How script reaches a member by name.
enum class Access : std::uint8_t {
    Property,  // read at once (a property get without required parameters)
    Method,    // a function to call (a method, or a property with required parameters)
    Unknown,   // not in the member table (a dynamic member): try a get, else a function
};

/// The access of every member of the type tables seen, worked out once per table.
class AccessTable {
public:
    Access of(const kt::Dispatch& object, kt::DispId id);
    void clear() { m_byType.clear(); }

private:
    std::unordered_map<const kt::TypeInfo*, std::unordered_map<kt::DispId, Access>> m_byType;
};

/// Whether a failed get means "this is no property" (so a script tries a call).
bool isMemberMiss(kt::HRESULT hr);

/// The invoke kind of a script's number: 1 method, 2 property get, 4 put, 8 put-by-reference.
kt::InvokeKind invokeKindOf(int kind);

/// The id of an event by name; "onChange" names the event Change as DOM events are
/// named. An unknown event is DISP_E_UNKNOWNNAME naming it.
kt::DispId eventIdOf(const kt::Dispatch& object, std::string_view name);

/// The number a page sees for an automation error: JScript reports the dispatch
/// errors it knows as its own run-time errors (type mismatch 0x800A000D, no such
/// member 0x800A01B6); others keep their HRESULT.
kt::HRESULT scriptErrorNumber(const kt::ComError& e);

/// A script number as automation has it: integers that fit travel as I4, as JScript
/// passes them; everything else (and -0) as a double.
kt::Variant numberVariant(double d);

/// OLE dates (days since 1899-12-30, local time) and script dates.
double toOleDate(const QDateTime& dt);
QDateTime fromOleDate(double ole);

/// Automation strings and script strings: one 16-bit unit per character. A BStr of
/// odd byte length has no QString; callers check byteLength first.
kt::BStr bstrOf(const QString& s);
QString qstringOf(const kt::BStr& s);

/// What a handler left in by-reference event argument `index`, stored into the
/// firer's variable in the parameter's declared type (when it has one).
void storeEventResult(const kt::EventInfo* info, std::size_t index, kt::Variant value, kt::Variant& target);

/// The script text of the values both hosts give page script (Ref, BinaryString),
/// put where a host's own script has the marker `/*@kt-script-values@*/`.
QString withScriptValues(const QString& script);

/// The base of a host's event sink on one object: it answers the names of the
/// source's event table; subclasses deliver in invoke.
class EventSinkBase : public kt::Dispatch {
public:
    /// `source` is the type information of the object that fires (its event table).
    explicit EventSinkBase(const kt::TypeInfo& source) : m_source(source) {}
    const kt::TypeInfo& typeInfo() const override;
    kt::DispId getIdOfName(std::string_view name) const override;
    const kt::TypeInfo& source() const { return m_source; }

private:
    const kt::TypeInfo& m_source;
};

}  // namespace kt::hostcore
