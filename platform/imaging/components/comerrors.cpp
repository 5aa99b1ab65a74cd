/*
 * Translates engine failures into VB error numbers and automation errors, and keeps a component's
 * status in step with what it raises. A member passes its work to runWithStatus, which sets the
 * status before it throws, so a caller that swallows the error can still read the number. The
 * status and the raised error both take their number from the same mapping.
 */
#include "comerrors.h"

namespace kt::imaging::components {

int vbErrorNumber(ErrorCode code) {
    switch (code) {
    case ErrorCode::FileNotFound:
        return vberr::FileNotFound;
    case ErrorCode::AccessDenied:
        return vberr::PathFileAccessError;
    case ErrorCode::NotTiff:
    case ErrorCode::Corrupt:
    case ErrorCode::Unsupported:
        return vberr::InvalidFileFormat;
    case ErrorCode::TooLarge:
        return vberr::OutOfMemory;
    case ErrorCode::PageOutOfRange:
        return vberr::SubscriptOutOfRange;
    case ErrorCode::DiskFull:
        return vberr::DiskFull;
    case ErrorCode::WriteFailed:
        return vberr::DeviceIoError;
    case ErrorCode::InvalidArgument:
    case ErrorCode::Cancelled:
        break;
    }
    return vberr::InvalidCall;
}

ComError toComError(const ImagingError& error, const std::string& source) {
    const int number = vbErrorNumber(error.code());
    const HRESULT hr = vbErrorHr(number);
    std::string description = standardDescription(hr);
    description += "（";
    description += error.what();
    description += "）";
    return ComError(hr, std::move(description), source);
}

void runWithStatus(std::int16_t& status, const std::string& source, const std::function<void()>& operation) {
    try {
        operation();
        status = 0;
    } catch (const ImagingError& e) {
        status = static_cast<std::int16_t>(vbErrorNumber(e.code()));
        throw toComError(e, source);
    } catch (const ComError& e) {
        const long number = e.number();
        // The status has 16 bits. A number outside 1 to 32767, such as 40000 or a negative one, is
        // stored as InvalidCall, while the error passed on keeps its own number.
        status = static_cast<std::int16_t>(number > 0 && number <= 32767 ? number : vberr::InvalidCall);
        throw;
    }
}

}  // namespace kt::imaging::components
