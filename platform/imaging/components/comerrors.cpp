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
        return kInvalidFileFormat;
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
    std::string description = number == kInvalidFileFormat ? std::string("无效的文件格式") : standardDescription(hr);
    description += "（";
    description += error.what();
    description += "）";
    return ComError(hr, std::move(description), source);
}

}  // namespace kt::imaging::components
