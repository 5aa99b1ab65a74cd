/*
 * Translates between what script works with and what automation objects take: member kinds, event
 * names, error numbers, numbers, dates and strings. AccessTable caches one map per type table; the
 * conversions keep no state between calls. For events, a host finds the id through eventIdOf, a
 * sink derived from EventSinkBase answers names from the source's table, and storeEventResult
 * converts what a handler left before it overwrites the firer's variable. Unknown event names and
 * dates out of range raise kt::ComError.
 */
#include "automation.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/convert.h"
#include "common/server.h"

// Stays at global scope: Q_INIT_RESOURCE declares a function that would not resolve from inside a
// namespace.
static void initResources() { Q_INIT_RESOURCE(hostcore); }

static_assert(std::endian::native == std::endian::little, "BStr storage is UTF-16LE; QString must match it");

namespace kt::hostcore {

kt::TypeInfo dynamicTypeInfo(std::string name) {
    kt::TypeInfo t;
    t.name = std::move(name);
    return t;
}

kt::Ref<kt::Dispatch> createObject(const std::string& progId) {
    try {
        return kt::createObject(progId);
    } catch (const kt::ComError& e) {
        // JScript reports every failure to create as "cannot create object" (429);
        // the registry's own reason stays in the description.
        const kt::HRESULT hr = kt::vbErrorHr(kt::vberr::CannotCreateObject);
        throw kt::ComError(hr, kt::standardDescription(hr) + ": '" + progId + "' (" + e.description + ")", e.source);
    }
}

Access AccessTable::of(const kt::Dispatch& object, kt::DispId id) {
    const kt::TypeInfo& ti = object.typeInfo();
    // The key is the table's address, so a table must outlive its entry or clear() must run first.
    // A type without members keeps an empty map and answers Unknown.
    auto& byId = m_byType[&ti];
    if (byId.empty() && !ti.members.empty()) {
        // A get without required parameters reads at once; one with required
        // parameters (Item(i)) and a method are called; a put alone is a property.
        std::unordered_map<kt::DispId, int> rank;
        for (const auto& m : ti.members) {
            int r = 1;
            Access a = Access::Property;
            if (m.kind == kt::InvokeKind::PropertyGet) {
                bool required = false;
                for (const auto& p : m.params) required = required || !kt::has(p.flags, kt::ParamFlag::Optional);
                r = 3;
                a = required ? Access::Method : Access::Property;
            } else if (m.kind == kt::InvokeKind::Method) {
                r = 2;
                a = Access::Method;
            }
            // Members sharing an id compete by rank, whatever their order: a put (1) followed by a
            // get with a required parameter (3) ends as Method. On a tie the first listed stays.
            if (rank[m.id] < r) {
                rank[m.id] = r;
                byId[m.id] = a;
            }
        }
    }
    auto it = byId.find(id);
    return it == byId.end() ? Access::Unknown : it->second;
}

bool isMemberMiss(kt::HRESULT hr) {
    return hr == kt::DISP_E_MEMBERNOTFOUND || hr == kt::DISP_E_BADPARAMCOUNT || hr == kt::DISP_E_PARAMNOTOPTIONAL;
}

kt::InvokeKind invokeKindOf(int kind) {
    switch (kind) {
    case 1: return kt::InvokeKind::Method;
    case 2: return kt::InvokeKind::PropertyGet;
    case 4: return kt::InvokeKind::PropertyPut;
    case 8: return kt::InvokeKind::PropertyPutRef;
    default: kt::raise(kt::E_INVALIDARG, "无效的调用类型");
    }
}

kt::DispId eventIdOf(const kt::Dispatch& object, std::string_view name) {
    const kt::TypeInfo& ti = object.typeInfo();
    const kt::EventInfo* e = ti.findEventByName(name);
    // The full name is tried first, so an event whose own name starts with "on" is still found.
    // The length test keeps a bare "on" from becoming an empty name.
    if (!e && name.size() > 2 && kt::equalsNoCase(name.substr(0, 2), "on")) e = ti.findEventByName(name.substr(2));
    if (!e) {
        kt::raise(kt::DISP_E_UNKNOWNNAME,
                  kt::standardDescription(kt::DISP_E_UNKNOWNNAME) + ": 事件 '" + std::string(name) + "'", ti.name);
    }
    return e->id;
}

kt::HRESULT scriptErrorNumber(const kt::ComError& e) {
    const long vb = e.number();
    return vb != e.hr ? kt::vbErrorHr(static_cast<int>(vb)) : e.hr;
}

kt::Variant numberVariant(double d) {
    // The range test must precede the cast, which is undefined for values outside int32: 3.0
    // becomes I4 3, while 2147483648.0 stays a double.
    if (std::isfinite(d) && d == std::trunc(d) && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max() && !(d == 0 && std::signbit(d))) {
        return kt::Variant(static_cast<std::int32_t>(d));
    }
    return kt::Variant(d);
}

namespace {

constexpr qint64 kMsPerDay = 86400000;

QDate oleEpoch() { return QDate(1899, 12, 30); }

}  // namespace

/// Before the epoch the fraction still counts forward from midnight (-1.25 is
/// 1899-12-29 06:00), as OLE dates do.
double toOleDate(const QDateTime& dt) {
    if (!dt.isValid()) kt::raise(kt::DISP_E_TYPEMISMATCH, "无效的日期");
    const QDateTime local = dt.toLocalTime();
    const auto days = static_cast<double>(oleEpoch().daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromOleDate(double ole) {
    // Rejects NaN and infinities too, before they reach the integer conversions below.
    if (!std::isfinite(ole) || std::fabs(ole) > 3e6) kt::raise(kt::DISP_E_OVERFLOW);
    double days = std::trunc(ole);
    // The absolute value makes the fraction count forward on both sides of the epoch: -1.25 gives
    // day -1 and 0.25 * 86400000 = 21600000 ms, which is 06:00.
    qint64 ms = std::llround(std::fabs(ole - days) * kMsPerDay);
    if (ms >= kMsPerDay) {  // rounded up to the next midnight
        ms = 0;
        days += 1;
    }
    return QDateTime(oleEpoch().addDays(static_cast<qint64>(days)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

kt::BStr bstrOf(const QString& s) {
    // The length is passed along, so embedded null characters survive.
    return kt::BStr::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}

QString qstringOf(const kt::BStr& s) {
    QString q(static_cast<qsizetype>(s.length()), Qt::Uninitialized);
    if (!q.isEmpty()) std::memcpy(q.data(), s.bytes().data(), static_cast<std::size_t>(q.size()) * 2);
    return q;
}

void storeEventResult(const kt::EventInfo* info, std::size_t index, kt::Variant value, kt::Variant& target) {
    const kt::VarType declared = info && index < info->params.size() ? info->params[index].type : kt::VT_VARIANT;
    // An empty value is stored as it is, even for a typed parameter. changeType may throw, so it
    // runs before target is touched and a failed conversion leaves the firer's value intact.
    if (declared != kt::VT_VARIANT && !value.isEmpty()) value = kt::changeType(value, declared);
    target = std::move(value);
}

QString withScriptValues(const QString& script) {
    initResources();
    QFile f(QStringLiteral(":/hostcore/scriptvalues.js"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("the script values are missing from the program");
    QString out = script;
    // The marker must match exactly, with its four leading spaces and newline; otherwise the
    // script comes back unchanged.
    out.replace(QStringLiteral("    /*@kt-script-values@*/\n"), QString::fromUtf8(f.readAll()));
    return out;
}

const kt::TypeInfo& EventSinkBase::typeInfo() const {
    static const kt::TypeInfo t = dynamicTypeInfo("host event sink");
    return t;
}

kt::DispId EventSinkBase::getIdOfName(std::string_view name) const {
    // Unlike eventIdOf, this drops no leading "on".
    if (const kt::EventInfo* e = m_source.findEventByName(name)) return e->id;
    kt::raise(kt::DISP_E_UNKNOWNNAME);
}

}  // namespace kt::hostcore
