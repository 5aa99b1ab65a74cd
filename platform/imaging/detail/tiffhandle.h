// A libtiff handle over our byte sources and outputs, with libtiff's messages
// collected per handle instead of printed. Internal to the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imaging/imagingerror.h"
#include "imaging/imaginglimits.h"
#include "io.h"

namespace kt::imaging::detail {

/// libtiff's errors and warnings for one handle.
struct TiffMessages {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    /// The latest error (or, without one, the latest warning), for error texts.
    std::string summary() const;
};

class TiffHandle {
public:
    /// Opens a source for reading. mode is libtiff's ("r", or "rc" to see the
    /// strips exactly as stored). name appears in messages. Throws ImagingError
    /// NotTiff or Corrupt with libtiff's reason when the header or the first
    /// directory cannot be read.
    static TiffHandle openRead(std::shared_ptr<const ByteSource> source, const char* mode,
                               const ImagingLimits& limits, const std::string& name);
    /// Opens an output for writing ("w", or "w8" for BigTIFF).
    static TiffHandle openWrite(OutputStream& output, const char* mode, const ImagingLimits& limits,
                                const std::string& name);

    TiffHandle(TiffHandle&&) noexcept;
    TiffHandle& operator=(TiffHandle&&) noexcept;
    ~TiffHandle();

    TIFF* get() const { return m_tif; }
    const TiffMessages& messages() const;
    const std::string& name() const;
    /// Closes the handle (flushing pending writes); returns false if libtiff
    /// reported a failure while closing.
    bool close();

    /// Throws ImagingError(code) with "what" and libtiff's reason.
    [[noreturn]] void fail(ErrorCode code, const std::string& what) const;

    struct State;

private:
    friend class MessageScope;
    explicit TiffHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
    TIFF* m_tif = nullptr;
};

/// While alive, messages that libtiff sends to its global handlers from this
/// thread are collected for the handle instead of being printed.
class MessageScope {
public:
    explicit MessageScope(const TiffHandle& handle);
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

private:
    TiffMessages* m_saved;
};

/// Installs, once per process, libtiff global handlers that pass messages of
/// our own handles to their collectors (libtiff routes a few messages only to
/// the global handlers) and forward everything else to the handlers that were
/// installed before, so other users of libtiff see no change.
void installTiffHandlers();

}  // namespace kt::imaging::detail
