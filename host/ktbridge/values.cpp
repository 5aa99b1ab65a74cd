/*
 * Converts values between JSON and automation variants for a session. One direction takes plain
 * JSON types as they are and reads an object as a tagged value, where a "$" key picks the
 * conversion; the other chooses the JSON form from the variant's type. Both recurse through arrays
 * under the same depth limit, and both rely on the Session to turn handles into objects and
 * objects into handles. An object with no known tag and a variant type with no case are raised as
 * errors.
 */
#include "values.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include "host/hostcore/automation.h"
#include "session.h"

namespace ktbridge {

namespace {

// The outermost value has depth 0, so depth 32 still passes and 33 is refused. This bounds the
// recursion in both directions.
constexpr int kMaxDepth = 32;

QByteArray bytesOf(const std::uint8_t* p, std::size_t n) {
    return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n)).toBase64();
}

std::vector<std::uint8_t> decodeBase64(const QJsonValue& v) {
    if (!v.isString()) kt::raise(kt::DISP_E_TYPEMISMATCH);
    // Decoding is strict: one bad character fails the whole value, where Qt's default would skip
    // it and give different bytes.
    const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r) kt::raise(kt::DISP_E_TYPEMISMATCH, "base64 数据无效");
    const QByteArray& b = *r;
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

}  // namespace

kt::Variant fromJson(Session& session, const QJsonValue& v, int depth) {
    if (depth > kMaxDepth) kt::raise(kt::DISP_E_TYPEMISMATCH, "数组嵌套过深");
    switch (v.type()) {
    case QJsonValue::Null: return kt::Variant::null();
    // A default Variant is Empty, which stays distinct from the Null that JSON null becomes.
    case QJsonValue::Undefined: return {};
    case QJsonValue::Bool: return kt::Variant(v.toBool());
    case QJsonValue::Double: return kt::hostcore::numberVariant(v.toDouble());
    case QJsonValue::String: return kt::Variant(kt::hostcore::bstrOf(v.toString()));
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        std::vector<kt::Variant> items;
        items.reserve(static_cast<std::size_t>(a.size()));
        for (const auto& item : a) items.push_back(fromJson(session, item, depth + 1));
        return kt::Variant(kt::SafeArray::variants(std::move(items)));
    }
    case QJsonValue::Object: break;
    }
    const QJsonObject o = v.toObject();
    // Tags are tested in this order and the first one present decides. For "$empty" and "$missing"
    // only the key counts, not its value.
    if (o.contains(QLatin1String("$obj"))) return kt::Variant(session.object(o.value(QLatin1String("$obj")).toInt()));
    if (o.contains(QLatin1String("$empty"))) return {};
    if (o.contains(QLatin1String("$missing"))) return kt::Variant::missing();
    if (o.contains(QLatin1String("$num"))) {
        // Only these three texts are accepted. A finite number, even as "$num": "5", is refused,
        // since it travels as a plain JSON number.
        const QString n = o.value(QLatin1String("$num")).toString();
        if (n == QLatin1String("NaN")) return kt::Variant(std::numeric_limits<double>::quiet_NaN());
        if (n == QLatin1String("Infinity")) return kt::Variant(std::numeric_limits<double>::infinity());
        if (n == QLatin1String("-Infinity")) return kt::Variant(-std::numeric_limits<double>::infinity());
        kt::raise(kt::DISP_E_TYPEMISMATCH);
    }
    if (o.contains(QLatin1String("$date"))) {
        const QJsonValue ms = o.value(QLatin1String("$date"));
        if (!ms.isDouble()) kt::raise(kt::DISP_E_TYPEMISMATCH, "无效的日期");
        // The cast drops any fraction of a millisecond: 1500.7 becomes 1500.
        return kt::Variant::date(kt::hostcore::toOleDate(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms.toDouble()))));
    }
    if (o.contains(QLatin1String("$bytes"))) return kt::Variant::bytes(decodeBase64(o.value(QLatin1String("$bytes"))));
    if (o.contains(QLatin1String("$bin"))) {
        const std::vector<std::uint8_t> b = decodeBase64(o.value(QLatin1String("$bin")));
        return kt::Variant(kt::BStr::fromBytes(std::span<const std::uint8_t>(b)));
    }
    // The wrapper is taken off and the inner value converted. It counts as a level of depth, so a
    // long chain of "$ref" meets the limit too.
    if (o.contains(QLatin1String("$ref"))) return fromJson(session, o.value(QLatin1String("$ref")), depth + 1);
    // Page functions and plain objects stay in the page: automation cannot call them.
    kt::raise(kt::DISP_E_TYPEMISMATCH, "页面的函数和对象不能传给组件");
}

QJsonValue toJson(Session& session, const kt::Variant& in, int depth) {
    if (depth > kMaxDepth) kt::raise(kt::DISP_E_TYPEMISMATCH, "数组嵌套过深");
    // A by-reference variant is written as the value it refers to, so the JSON shows no trace of
    // the reference.
    const kt::Variant& v = in.deref();
    if (v.isArray()) {
        const auto& a = v.array();
        if (!a) return QJsonValue(QJsonValue::Null);
        // Bytes go out as one base64 text under a tag; arrays of other types become JSON arrays,
        // converted item by item.
        if (a->elementType() == kt::VT_UI1) {
            return QJsonObject{{"$bytes", QString::fromLatin1(bytesOf(a->byteData().data(), a->byteData().size()))}};
        }
        QJsonArray out;
        for (const auto& item : a->items()) out.append(toJson(session, item, depth + 1));
        return out;
    }
    auto number = [](double d) -> QJsonValue {
        if (std::isnan(d)) return QJsonObject{{"$num", "NaN"}};
        if (std::isinf(d)) return QJsonObject{{"$num", d > 0 ? "Infinity" : "-Infinity"}};
        return d;
    };
    switch (v.vt()) {
    case kt::VT_EMPTY: return QJsonObject{{"$empty", 1}};
    case kt::VT_NULL: return QJsonValue(QJsonValue::Null);
    case kt::VT_I2: return static_cast<int>(v.i2());
    case kt::VT_I4: return static_cast<qint64>(v.i4());
    case kt::VT_UI1: return static_cast<int>(v.ui1());
    case kt::VT_R4: return number(static_cast<double>(v.r4()));
    case kt::VT_R8: return number(v.r8());
    case kt::VT_BOOL: return v.boolValue();
    case kt::VT_DATE:
        return QJsonObject{{"$date", static_cast<double>(kt::hostcore::fromOleDate(v.dateValue()).toMSecsSinceEpoch())}};
    case kt::VT_BSTR: {
        const kt::BStr& s = v.bstr();
        // An odd length cannot be split into whole 16-bit characters: 3 bytes would be one
        // character and a byte over. Such a string goes out as base64 to keep every byte.
        if (s.byteLength() % 2 != 0) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(s.bytes().data());
            return QJsonObject{{"$bin", QString::fromLatin1(bytesOf(p, s.byteLength()))}};
        }
        return kt::hostcore::qstringOf(s);
    }
    case kt::VT_DISPATCH:
    case kt::VT_UNKNOWN: {
        kt::Dispatch* d = v.dispatch();
        if (!d) return QJsonValue(QJsonValue::Null);
        return session.objectJson(kt::Ref<kt::Dispatch>(d));
    }
    case kt::VT_ERROR:
        // A missing argument is written as Empty, so "$missing" is never produced here. Other
        // error values go out as their plain number.
        if (v.isMissing()) return QJsonObject{{"$empty", 1}};
        return static_cast<qint64>(v.scode());
    default: kt::raise(kt::DISP_E_BADVARTYPE);
    }
}

}  // namespace ktbridge
