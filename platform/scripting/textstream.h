// TextStream: a text file opened by the file-system object for reading, writing or
// appending.
#pragma once

#include <filesystem>
#include <string>

#include "common/dispatch.h"

namespace kt::scripting {

/// How a TextStream is opened (the IOMode values of OpenTextFile).
enum class IoMode { Reading = 1, Writing = 2, Appending = 8 };

/// How its text is stored: in the ANSI code page, or UTF-16LE with a byte-order
/// mark (the Format values TristateFalse / TristateTrue).
enum class TextFormat { Ansi, Unicode };

/// A stream over one text file. A reading stream decodes the whole file when it
/// opens. A writing stream collects the text and replaces the file atomically when
/// it is closed (or released unclosed), so a failure never leaves a truncated file;
/// the file is created empty at once when it does not exist yet, as the system
/// expects. An appending stream adds its text at the end when it is closed.
///
/// Errors (ComError with VB numbers): 54 for reading a writing stream or writing a
/// reading one, or any use after Close; 62 for reading past the end; the errors of
/// the file operations when the text is written out by Close.
class TextStream : public Dispatch {
public:
    /// Opens `path` (a caller's path text). `create` makes a missing file (empty);
    /// `overwrite` false refuses an existing file (58). Throws 53 for a missing file
    /// without `create`, 70 for a folder or a read-only file opened for writing, 76
    /// for a missing folder, 68 for a drive without mapping.
    static Ref<TextStream> open(const std::string& path, IoMode mode, TextFormat format, bool create,
                                bool overwrite = true);

    ~TextStream() override;

    static const TypeInfo& info();
    const TypeInfo& typeInfo() const override { return info(); }

    void write(std::u16string_view text);
    std::u16string readLine();
    std::u16string readAll();
    std::u16string read(std::int32_t count);
    void skip(std::int32_t count);
    void skipLine();
    bool atEndOfStream() const;
    bool atEndOfLine() const;
    void close();

    std::int32_t line() const { return m_line; }
    std::int32_t column() const { return m_column; }

private:
    TextStream(std::filesystem::path file, IoMode mode, TextFormat format);
    void requireMode(IoMode mode) const;
    void advance(std::size_t count);
    void commit();

    std::filesystem::path m_file;
    IoMode m_mode;
    TextFormat m_format;
    bool m_open = true;
    bool m_writeBom = false;
    std::u16string m_text;  // the content read, or the text written so far
    std::size_t m_pos = 0;
    std::int32_t m_line = 1;
    std::int32_t m_column = 1;
};

}  // namespace kt::scripting
