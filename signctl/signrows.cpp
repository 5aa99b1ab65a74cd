/*
 * Turns the rows of a recordset into strokes, seals and signer records of a SignStore.
 * loadSignRows walks the rows by late-bound calls, converts the fields it needs and hands each
 * drawing value to appendDrawing, which tries bytes as a sign stream first and falls back to
 * legacy text. The signer record is added before its drawing is parsed, because the strokes and
 * seals made from that drawing are given a pointer to it.
 */
#include "signrows.h"

#include "common/convert.h"
#include "latebound.h"
#include "legacytext.h"
#include "signstream.h"

namespace kt::signctl {

namespace {

kt::Variant fieldValue(kt::Dispatch& fields, std::string_view name) {
    kt::Ref<kt::Dispatch> field = getObject(fields, "Item", {kt::Variant(name)});
    return field->get("Value");
}

std::string textOf(const kt::Variant& v) {
    if (v.isNull() || v.isEmpty()) return {};
    return kt::changeType(v, kt::VT_BSTR).bstr().utf8();
}

std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

/// Legacy text held as bytes: a string put into a binary column is stored as its
/// UTF-16 characters (every second byte 0 for the ASCII of legacy text), other
/// writers stored the ANSI bytes. Both read as the same text.
std::string legacyTextOf(std::span<const std::uint8_t> bytes) {
    // An odd length cannot be UTF-16, and a single nonzero high byte rules it out: 31 00 32 00
    // becomes "12", while 31 32 is taken as two ANSI bytes.
    bool utf16 = !bytes.empty() && bytes.size() % 2 == 0;
    for (std::size_t i = 1; utf16 && i < bytes.size(); i += 2) utf16 = bytes[i] == 0;
    if (!utf16) return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    std::string text(bytes.size() / 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(bytes[2 * i]);
    return text;
}

}  // namespace

void appendDrawing(SignStore& store, std::span<const std::uint8_t> bytes, bool isText, std::int32_t ownerId,
                   const CSignUser* user, int cx, int cy) {
    if (!isText) {
        SignStreamContent content = readSignStream(bytes, ownerId, user);
        // A truncated stream also counts as a sign stream: what was read before the break is kept,
        // and the bytes are not tried again as legacy text.
        if (content.status != SignStreamStatus::NotSignStream) {
            for (auto& l : content.lines) store.lines.push_back(std::move(l));
            for (auto& s : content.seals) store.seals.push_back(std::move(s));
            return;
        }
    }
    const std::string text = isText ? std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                                    : legacyTextOf(bytes);
    for (auto& l : readLegacyText(text, ownerId, user, cx, cy)) store.lines.push_back(std::move(l));
}

bool loadSignRows(kt::Dispatch& rs, RowLoadTarget t) {
    // Tested before MoveFirst, so a recordset standing at its end is left there, even if it has
    // earlier rows.
    if (rs.get("EOF").toBool()) return false;
    rs.call("MoveFirst");
    while (!rs.get("EOF").toBool()) {
        kt::Ref<kt::Dispatch> fields = getObject(rs, "Fields");
        const kt::Variant id = fieldValue(*fields, "ENTR_ID");
        const std::int32_t ownerId = (id.isNull() || id.isEmpty()) ? 0 : kt::changeType(id, kt::VT_I4).i4();
        std::string date = textOf(fieldValue(*fields, "ENTR_DATE"));
        std::string name = textOf(fieldValue(*fields, "ENTR_RECIName"));
        // Must come before name is moved into the signer record. When several rows carry the id,
        // the last one wins.
        if (ownerId == t.entryId) t.displayName = name;
        const kt::Variant drawing = fieldValue(*fields, "ENTR_BMP");
        if (!drawing.isNull() && !drawing.isEmpty()) {
            const CSignUser* user = t.store.addUser(std::move(name), std::move(date));
            if (drawing.isString()) {
                const std::string text = drawing.bstr().utf8();
                appendDrawing(t.store, asBytes(text), true, ownerId, user, t.cx, t.cy);
            } else {
                // A byte array as it is; any other value through its text form, as
                // the original's conversion to bytes would have read it.
                const std::string bytes =
                    drawing.isByteArray() ? drawing.rawBytes() : kt::changeType(drawing, kt::VT_BSTR).bstr().utf8();
                // Only a real byte array is tried as a sign stream; text made from another type
                // goes straight to the legacy reader.
                if (!bytes.empty()) appendDrawing(t.store, asBytes(bytes), !drawing.isByteArray(), ownerId, user, t.cx, t.cy);
            }
        }
        rs.call("MoveNext");
    }
    rs.call("MoveFirst");
    return true;
}

}  // namespace kt::signctl
