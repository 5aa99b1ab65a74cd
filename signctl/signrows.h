// The signature row loader: recordset rows to strokes, seals and signer records.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/dispatch.h"
#include "signstore.h"

namespace kt::signctl {

/// What the loader reads into and from: the control's lists, its EntryID, its
/// display name and its current client size (the frame of legacy text).
struct RowLoadTarget {
    SignStore& store;
    std::int32_t entryId;
    std::string& displayName;
    int cx;
    int cy;
};

/// Appends a row's drawing: a sign stream, or legacy text when the bytes do not
/// begin with the magic (or `isText`). Legacy text in bytes may be ANSI or, as a
/// string stored in a binary column, UTF-16. Never throws for bad data.
void appendDrawing(SignStore& store, std::span<const std::uint8_t> bytes, bool isText, std::int32_t ownerId,
                   const CSignUser* user, int cx, int cy);

/// Loads every row of a recordset (driven by name: EOF, MoveFirst, MoveNext, Fields).
/// Per row: ENTR_ID (Null reads as 0), ENTR_DATE and ENTR_RECIName as text (Null as
/// ""); the display name becomes ENTR_RECIName when ENTR_ID equals EntryID; a Null
/// or Empty ENTR_BMP adds nothing; otherwise a signer record is appended and text is
/// read as legacy text, bytes as a sign stream. Returns false, changing nothing,
/// when the recordset is at its end from the start; otherwise moves it back to its
/// first row and returns true. A recordset error (a missing column, a value that
/// does not convert) propagates as ComError; what was added before it stays.
bool loadSignRows(kt::Dispatch& recordset, RowLoadTarget target);

}  // namespace kt::signctl
