// TextStream: opening (checks and creation), reading, writing and the atomic
// commit on Close.
#include "textstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/codepage.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "fileops.h"
#include "fsutil.h"
#include "guids.h"

namespace kt::scripting {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Scripting";

// Unicode text is read as little-endian pairs, so E9 00 becomes 0x00E9. A leading FF FE is
// skipped, and a single byte left at the end is dropped because the loop needs a full pair.
std::u16string decode(const std::string& bytes, TextFormat format) {
    if (format == TextFormat::Ansi) return utf8ToUtf16(fromAcp(bytes));
    std::size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
    std::u16string out;
    out.reserve((bytes.size() - start) / 2);
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        // Where char is signed, a byte of 0x80 or more would be extended with ones and spoil the
        // other half, hence the casts to unsigned char.
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
}

// The reverse of decode. The mark is written only for Unicode and only if asked for; bom has no
// effect on ANSI text.
std::string encode(const std::u16string& text, TextFormat format, bool bom) {
    if (format == TextFormat::Ansi) return toAcp(utf16ToUtf8(text));
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    out.reserve(out.size() + text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

void createEmpty(const fs::path& p) {
    // O_EXCL makes this fail if the name has appeared since open() looked, instead of taking over
    // a file that was never checked.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) raiseErrno(errno, kSource);
    ::close(fd);
}

bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

TextStream::TextStream(fs::path file, IoMode mode, TextFormat format)
    : m_file(std::move(file)), m_mode(mode), m_format(format) {}

TextStream::~TextStream() {
    // A stream released without Close still writes its text, as the scripting run
    // time does; there is nobody left to tell about a failure.
    try {
        // Does nothing after an explicit Close, since m_open is then already false.
        close();
    } catch (...) {
    }
}

// The checks come before createEmpty, so a refusal by one of them leaves the disk unchanged. Their
// order decides the error: a read-only file opened with overwrite off reports FileAlreadyExists,
// not PermissionDenied.
Ref<TextStream> TextStream::open(const std::string& path, IoMode mode, TextFormat format, bool create, bool overwrite) {
    fs::path p = mapPath(path);
    Entry e = inspect(p);
    if (e.kind == EntryKind::Folder || e.kind == EntryKind::Other) raiseVb(vberr::PermissionDenied, {}, kSource);
    // Must be noted before createEmpty, as the choice of the byte-order mark below depends on
    // whether the file was there earlier.
    const bool existed = e.kind == EntryKind::File;
    if (existed && !overwrite) raiseVb(vberr::FileAlreadyExists, {}, kSource);
    if (existed && mode != IoMode::Reading && isReadOnly(p, e.st)) raiseVb(vberr::PermissionDenied, {}, kSource);
    if (!existed) {
        if (!create) raiseVb(vberr::FileNotFound, {}, kSource);
        fs::path dir = p.parent_path();
        // A bare file name has an empty parent, which means the current directory.
        if (inspect(dir.empty() ? fs::path(".") : dir).kind != EntryKind::Folder) {
            raiseVb(vberr::PathNotFound, {}, kSource);
        }
        // Creating the file now reports a failure to the caller of open() and not only at Close.
        createEmpty(p);
    }
    Ref<TextStream> s(new TextStream(p, mode, format));
    if (mode == IoMode::Reading) {
        // The whole file is loaded here, so later changes on disk do not reach this stream.
        s->m_text = decode(readWholeFile(p, kSource), format);
    } else {
        // A new Unicode file starts with its byte-order mark; appending to text that
        // is already there does not repeat it.
        s->m_writeBom = format == TextFormat::Unicode && (mode == IoMode::Writing || !existed || e.st.st_size == 0);
    }
    return s;
}

// Only reading against writing matters: write() asks for Writing and passes on an appending stream
// too. A closed stream fails with the same error as a wrong mode.
void TextStream::requireMode(IoMode mode) const {
    const bool writing = m_mode != IoMode::Reading;
    if (!m_open || writing != (mode != IoMode::Reading)) raiseVb(vberr::BadFileMode, {}, kSource);
}

void TextStream::advance(std::size_t count) {
    for (std::size_t i = 0; i < count && m_pos < m_text.size(); ++i, ++m_pos) {
        if (m_text[m_pos] == u'\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
    }
}

void TextStream::write(std::u16string_view text) {
    requireMode(IoMode::Writing);
    // The text is only collected here and reaches the file in commit(). The position of a writing
    // stream is at the end of m_text, so advance() covers just the new characters.
    m_text.append(text);
    advance(text.size());
}

bool TextStream::atEndOfStream() const {
    requireMode(IoMode::Reading);
    return m_pos >= m_text.size();
}

bool TextStream::atEndOfLine() const {
    requireMode(IoMode::Reading);
    return m_pos >= m_text.size() || isLineEnd(m_text[m_pos]);
}

std::u16string TextStream::read(std::int32_t count) {
    requireMode(IoMode::Reading);
    if (count < 0) raiseVb(vberr::InvalidCall, {}, kSource);
    // Starting at the end is an error unless count is 0. If fewer characters remain than asked
    // for, substr returns what there is.
    if (m_pos >= m_text.size() && count > 0) raiseVb(vberr::InputPastEnd, {}, kSource);
    std::u16string out = m_text.substr(m_pos, static_cast<std::size_t>(count));
    advance(out.size());
    return out;
}

std::u16string TextStream::readLine() {
    requireMode(IoMode::Reading);
    if (m_pos >= m_text.size()) raiseVb(vberr::InputPastEnd, {}, kSource);
    std::size_t end = m_pos;
    while (end < m_text.size() && !isLineEnd(m_text[end])) ++end;
    std::u16string out = m_text.substr(m_pos, end - m_pos);
    std::size_t lineEnd = 0;
    // CR LF is one line end of two characters, a lone CR or LF one of one character. Text that
    // stops without a line end leaves this at 0.
    if (end < m_text.size()) lineEnd = m_text[end] == u'\r' && end + 1 < m_text.size() && m_text[end + 1] == u'\n' ? 2 : 1;
    // Brings m_pos to the line end, which the next step looks at. If there is none, lineEnd is 0
    // and m_text is not indexed past its last character.
    advance(out.size());
    // A lone CR ends a line too; count it as one.
    if (lineEnd == 1 && m_text[m_pos] == u'\r') {
        ++m_pos;
        ++m_line;
        m_column = 1;
    } else {
        advance(lineEnd);
    }
    return out;
}

std::u16string TextStream::readAll() {
    requireMode(IoMode::Reading);
    // An empty file therefore raises this error on the first ReadAll.
    if (m_pos >= m_text.size()) raiseVb(vberr::InputPastEnd, {}, kSource);
    std::u16string out = m_text.substr(m_pos);
    advance(out.size());
    return out;
}

void TextStream::skip(std::int32_t count) {
    requireMode(IoMode::Reading);
    if (count < 0) raiseVb(vberr::InvalidCall, {}, kSource);
    if (m_pos >= m_text.size() && count > 0) raiseVb(vberr::InputPastEnd, {}, kSource);
    advance(static_cast<std::size_t>(count));
}

// Drops the text but keeps the rules of readLine(), including the error at the end.
void TextStream::skipLine() { readLine(); }

void TextStream::commit() {
    const std::string bytes = encode(m_text, m_format, m_writeBom);
    if (m_mode == IoMode::Writing) {
        // Swaps in the complete new content, which is why the old file stays readable until Close.
        writeReplacing(m_file, bytes);
        return;
    }
    // The file is inspected again because it may have changed since open(): if it has become
    // read-only this is refused, and if it is gone O_CREAT makes it anew.
    Entry e = inspect(m_file);
    if (e.kind == EntryKind::File && isReadOnly(m_file, e.st)) raiseVb(vberr::PermissionDenied, {}, kSource);
    int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) raiseErrno(errno, kSource);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may accept only part of the bytes, so the loop goes on from done; an interrupted
        // call is simply repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close() may change errno.
            int err = errno;
            ::close(fd);
            raiseErrno(err, kSource);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0) raiseErrno(errno, kSource);
}

void TextStream::close() {
    if (!m_open) return;
    // Cleared before commit() so that a failed commit is not tried again when the destructor calls
    // close().
    m_open = false;
    if (m_mode != IoMode::Reading) commit();
    m_text.clear();
}

const TypeInfo& TextStream::info() {
    using S = TextStream;
    static const TypeInfo t =
        Members<S>("ITextStream", kIidTextStream)
            .get("Line", 1, VT_I4, [](S& s) { return Variant(s.line()); })
            .get("Column", 2, VT_I4, [](S& s) { return Variant(s.column()); })
            .get("AtEndOfStream", 3, VT_BOOL, [](S& s) { return Variant(s.atEndOfStream()); })
            .get("AtEndOfLine", 4, VT_BOOL, [](S& s) { return Variant(s.atEndOfLine()); })
            .method("Read", 5, {in("Characters", VT_I4)}, VT_BSTR,
                    [](S& s, Args a) { return Variant(BStr::fromUtf16(s.read(a[0].i4()))); })
            .method("ReadLine", 6, {}, VT_BSTR, [](S& s, Args) { return Variant(BStr::fromUtf16(s.readLine())); })
            .method("ReadAll", 7, {}, VT_BSTR, [](S& s, Args) { return Variant(BStr::fromUtf16(s.readAll())); })
            .sub("Write", 8, {in("Text", VT_BSTR)}, [](S& s, Args a) { s.write(a[0].bstr().utf16()); })
            .sub("WriteLine", 9, {opt("Text", VT_BSTR, Variant(""))},
                 [](S& s, Args a) {
                     s.write(a[0].bstr().utf16());
                     s.write(u"\r\n");
                 })
            .sub("WriteBlankLines", 10, {in("Lines", VT_I4)},
                 [](S& s, Args a) {
                     // A zero or negative count writes nothing.
                     for (std::int32_t i = 0; i < a[0].i4(); ++i) s.write(u"\r\n");
                 })
            .sub("Skip", 11, {in("Characters", VT_I4)}, [](S& s, Args a) { s.skip(a[0].i4()); })
            .sub("SkipLine", 12, {}, [](S& s, Args) { s.skipLine(); })
            .sub("Close", 13, {}, [](S& s, Args) { s.close(); })
            .build();
    return t;
}

}  // namespace kt::scripting
