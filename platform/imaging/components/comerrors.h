// How the imaging components report engine failures as automation errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/comerror.h"
#include "imaging/imagingerror.h"

namespace kt::imaging::components {


/// The VB error number that stands for an engine failure: 53 file not found,
/// 75 path/file access error, 321 invalid file format, 7 out of memory,
/// 9 subscript out of range (a page that does not exist), 5 invalid argument,
/// 61 disk full, 57 device I/O error.
int vbErrorNumber(ErrorCode code);

/// The automation error for an engine failure: the VB error of vbErrorNumber
/// with the system's Chinese description followed by the engine's detail,
/// raised with `source` as the error's source.
ComError toComError(const ImagingError& error, const std::string& source);

/// Runs a member's work with the components' status rule: `status` becomes 0
/// after success; after a failure it becomes the failure's VB error number and
/// the automation error is raised (engine errors converted with toComError,
/// automation errors such as an unknown drive passed on).
void runWithStatus(std::int16_t& status, const std::string& source, const std::function<void()>& operation);

}  // namespace kt::imaging::components
