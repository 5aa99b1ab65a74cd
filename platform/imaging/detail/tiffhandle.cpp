// libtiff handles over ByteSource/OutputStream with per-handle message collection.

#include "tiffhandle.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace kt::imaging::detail {

namespace {

// Applies to the error list and the warning list of a handle separately.
constexpr std::size_t kMaxMessages = 16;

std::string format(const char* module, const char* fmt, va_list ap) {
    // Longer texts are cut at 511 characters; vsnprintf always terminates the buffer. The call
    // uses up ap, so a handler may format a message only once.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::string message;
    if (module && *module) {
        message = module;
        message += ": ";
    }
    message += text;
    return message;
}

// Keeps the first and the latest messages: a hostile file can make libtiff
// complain about every one of its tags.
void keep(std::vector<std::string>& list, std::string message) {
    // Once the list is full, the last slot is overwritten: the first 15 messages stay and the
    // sixteenth is the newest, which is the one summary() looks at.
    if (list.size() >= kMaxMessages) list.pop_back();
    list.push_back(std::move(message));
}

// The collector of the handle currently being opened or used on this thread,
// for messages that libtiff sends to the global handlers only.
thread_local TiffMessages* t_current = nullptr;

// The handlers found at installation, null if there were none. They get the messages that arrive
// while the thread has no collector.
TIFFErrorHandler g_previousError = nullptr;
TIFFErrorHandler g_previousWarning = nullptr;

void globalError(const char* module, const char* fmt, va_list ap) {
    // t_current is thread-local, so a message goes to the handle in use on the thread that raised
    // it, even while other threads work with other handles.
    if (t_current) {
        keep(t_current->errors, format(module, fmt, ap));
    } else if (g_previousError) {
        g_previousError(module, fmt, ap);
    }
}

void globalWarning(const char* module, const char* fmt, va_list ap) {
    if (t_current) {
        keep(t_current->warnings, format(module, fmt, ap));
    } else if (g_previousWarning) {
        g_previousWarning(module, fmt, ap);
    }
}

int handleError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    // The user pointer is the TiffMessages given to OpenOptions. It lies inside the heap-allocated
    // State, so it stays valid when the TiffHandle is moved.
    auto* messages = static_cast<TiffMessages*>(user);
    keep(messages->errors, format(module, fmt, ap));
    return 1;  // handled: the global handlers are not called
}

int handleWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* messages = static_cast<TiffMessages*>(user);
    keep(messages->warnings, format(module, fmt, ap));
    return 1;
}

// Sets the thread's current collector for the lifetime of a libtiff call.
class CurrentMessages {
public:
    // The previous collector is saved rather than assumed null, so scopes can nest: opening a
    // source while an output is being written returns to the output's collector afterwards. Scopes
    // must end in reverse order on the thread that created them.
    explicit CurrentMessages(TiffMessages* messages) : m_saved(t_current) { t_current = messages; }
    ~CurrentMessages() { t_current = m_saved; }

private:
    TiffMessages* m_saved;
};

}  // namespace

void installTiffHandlers() {
    static std::once_flag once;
    // A second installation would record globalError as its own predecessor, and a message without
    // a collector would then call itself without end.
    std::call_once(once, [] {
        g_previousError = TIFFSetErrorHandler(globalError);
        g_previousWarning = TIFFSetWarningHandler(globalWarning);
    });
}

std::string TiffMessages::summary() const {
    // The latest message is the one nearest to the failure being reported.
    if (!errors.empty()) return errors.back();
    if (!warnings.empty()) return warnings.back();
    // An empty text makes TiffHandle::fail leave out the parentheses.
    return {};
}

// Passed to libtiff as the client pointer of the I/O callbacks, so its address must not change
// while the TIFF is open; that is why TiffHandle keeps it behind a unique_ptr. A reading handle
// uses source and position, a writing handle uses output. The output is not owned and must outlive
// the handle.
struct TiffHandle::State {
    std::string name;
    TiffMessages messages;
    std::shared_ptr<const ByteSource> source;
    std::uint64_t position = 0;
    OutputStream* output = nullptr;
};

MessageScope::MessageScope(const TiffHandle& handle) : m_saved(t_current) {
    // Keeps the address of the messages, not of the handle, so the handle may be moved while the
    // scope lives but its State must not be destroyed. A moved-from handle has no State and sets
    // no collector.
    t_current = handle.m_state ? &handle.m_state->messages : nullptr;
}

MessageScope::~MessageScope() { t_current = m_saved; }

namespace {

using State = TiffHandle::State;

tmsize_t sourceRead(thandle_t h, void* buffer, tmsize_t n) {
    auto* state = static_cast<State*>(h);
    // The read position lives in State and not in the source, so several handles can share one
    // ByteSource without disturbing each other. A short read advances by what was delivered; an
    // error is passed on and leaves the position alone.
    std::int64_t got = state->source->readAt(state->position, buffer, static_cast<std::size_t>(n));
    if (got > 0) state->position += static_cast<std::uint64_t>(got);
    return static_cast<tmsize_t>(got);
}

tmsize_t sourceWrite(thandle_t, void*, tmsize_t) {
    // A source is read-only, so an attempt by libtiff to write fails like a write to a descriptor
    // not open for writing.
    errno = EBADF;
    return -1;
}

toff_t sourceSeek(thandle_t h, toff_t offset, int whence) {
    auto* state = static_cast<State*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = state->position;
    else if (whence == SEEK_END) base = state->source->size();
    // toff_t is unsigned, so a negative offset arrives wrapped around and the addition wraps it
    // back: position 100 with offset -20 gives 80. The result is not checked against the size; a
    // read beyond the end is left to readAt.
    state->position = base + offset;
    return state->position;
}

toff_t sourceSize(thandle_t h) { return static_cast<State*>(h)->source->size(); }

tmsize_t outputRead(thandle_t h, void* buffer, tmsize_t n) {
    // Writing handles need this too: in append mode libtiff reads the existing header and
    // directories back from the output.
    return static_cast<tmsize_t>(static_cast<State*>(h)->output->read(buffer, static_cast<std::size_t>(n)));
}

tmsize_t outputWrite(thandle_t h, void* buffer, tmsize_t n) {
    return static_cast<tmsize_t>(static_cast<State*>(h)->output->write(buffer, static_cast<std::size_t>(n)));
}

toff_t outputSeek(thandle_t h, toff_t offset, int whence) {
    std::int64_t pos = static_cast<State*>(h)->output->seek(static_cast<std::int64_t>(offset), whence);
    // Whatever negative value the stream returns becomes the one error value that libtiff knows
    // for a seek.
    return pos < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(pos);
}

toff_t outputSize(thandle_t h) { return static_cast<State*>(h)->output->size(); }

// TIFFClose ends only libtiff's part. The source is released with State, and the output belongs to
// the caller, who may still have to flush it.
int closeNothing(thandle_t) { return 0; }

// Returning 0 tells libtiff that the file cannot be memory-mapped, so it goes through the read
// callback.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }

void unmapNothing(thandle_t, void*, toff_t) {}

struct OpenOptions {
    explicit OpenOptions(const ImagingLimits& limits, TiffMessages* messages) : opts(TIFFOpenOptionsAlloc()) {
        // tmsize_t is signed; a cap above INT64_MAX would turn negative in the cast, so it is
        // clamped first.
        tmsize_t cap = static_cast<tmsize_t>(std::min<std::uint64_t>(limits.maxAllocBytes, INT64_MAX));
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, cap);
        TIFFOpenOptionsSetErrorHandlerExtR(opts, handleError, messages);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, handleWarning, messages);
    }
    // libtiff copies the options while opening, so they are needed only for the duration of the
    // open call. The messages pointer set in them must live as long as the handle.
    ~OpenOptions() { TIFFOpenOptionsFree(opts); }
    TIFFOpenOptions* opts;
};

}  // namespace

TiffHandle::TiffHandle(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Setting the other handle's m_tif to null makes its destructor's close() do nothing, so the TIFF
// is closed only once.
TiffHandle::TiffHandle(TiffHandle&& other) noexcept
    : m_state(std::move(other.m_state)), m_tif(std::exchange(other.m_tif, nullptr)) {}

TiffHandle& TiffHandle::operator=(TiffHandle&& other) noexcept {
    if (this != &other) {
        // Must come before m_state is replaced: TIFFClose still calls the callbacks with the old
        // State. The result of this close is dropped.
        close();
        m_state = std::move(other.m_state);
        m_tif = std::exchange(other.m_tif, nullptr);
    }
    return *this;
}

// The result cannot be reported from here, so a writer calls close() itself before the handle goes
// away. m_state is destroyed after this body and is still there for the callbacks.
TiffHandle::~TiffHandle() { close(); }

bool TiffHandle::close() {
    if (!m_tif) return true;
    // Closing can write pending data, and messages raised by that must reach this handle too.
    CurrentMessages current(&m_state->messages);
    std::size_t before = m_state->messages.errors.size();
    TIFFClose(m_tif);
    // Makes a later close(), including the one in the destructor, return at once.
    m_tif = nullptr;
    return m_state->messages.errors.size() == before;
}

const TiffMessages& TiffHandle::messages() const { return m_state->messages; }

const std::string& TiffHandle::name() const { return m_state->name; }

void TiffHandle::fail(ErrorCode code, const std::string& what) const {
    std::string message = what;
    // A moved-from handle has no State, and the message then goes out without a reason.
    std::string reason = m_state ? m_state->messages.summary() : std::string();
    if (!reason.empty()) message += " (" + reason + ")";
    throw ImagingError(code, message);
}

TiffHandle TiffHandle::openRead(std::shared_ptr<const ByteSource> source, const char* mode,
                                const ImagingLimits& limits, const std::string& name) {
    installTiffHandlers();
    auto state = std::make_unique<State>();
    state->name = name;
    state->source = std::move(source);
    // Eight bytes is the length of the classic TIFF header.
    if (state->source->size() < 8) throw ImagingError(ErrorCode::NotTiff, "\"" + name + "\" is not a TIFF file (too short)");
    // The zeros matter when the read below fails: they match neither signature, so the file is
    // refused as not being a TIFF.
    unsigned char magic[4] = {};
    state->source->readAt(0, magic, 4);
    // "II" marks little-endian and "MM" big-endian files, and the version number follows in that
    // order: 42 for classic TIFF, 43 for BigTIFF. Testing it here separates NotTiff from Corrupt,
    // which libtiff's null result alone could not do.
    bool tiffMagic = (magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
                     (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43));
    if (!tiffMagic) throw ImagingError(ErrorCode::NotTiff, "\"" + name + "\" is not a TIFF file");

    // The handle takes the State before the open call, so fail() can use the messages collected
    // during a failed open.
    TiffHandle handle(std::move(state));
    CurrentMessages current(&handle.m_state->messages);
    OpenOptions options(limits, &handle.m_state->messages);
    handle.m_tif = TIFFClientOpenExt(name.c_str(), mode, handle.m_state.get(), sourceRead, sourceWrite, sourceSeek,
                                     closeNothing, sourceSize, mapNothing, unmapNothing, options.opts);
    if (!handle.m_tif) handle.fail(ErrorCode::Corrupt, "cannot read the TIFF file \"" + name + "\"");
    return handle;
}

TiffHandle TiffHandle::openWrite(OutputStream& output, const char* mode, const ImagingLimits& limits,
                                 const std::string& name) {
    installTiffHandlers();
    auto state = std::make_unique<State>();
    state->name = name;
    state->output = &output;
    TiffHandle handle(std::move(state));
    CurrentMessages current(&handle.m_state->messages);
    OpenOptions options(limits, &handle.m_state->messages);
    handle.m_tif = TIFFClientOpenExt(name.c_str(), mode, handle.m_state.get(), outputRead, outputWrite, outputSeek,
                                     closeNothing, outputSize, mapNothing, unmapNothing, options.opts);
    if (!handle.m_tif) {
        // An error of the stream itself goes first, because it names the actual cause where
        // libtiff knows only that a write failed.
        if (output.error() != 0) throwErrno(output.error(), "cannot write \"" + name + "\"", ErrorCode::WriteFailed);
        handle.fail(ErrorCode::WriteFailed, "cannot write \"" + name + "\"");
    }
    return handle;
}

}  // namespace kt::imaging::detail
