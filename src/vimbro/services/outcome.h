// How a file operation ends: its result, and the system's error code of it, which FERROR reports.
#pragma once

#include "platform/file_requests.h"

namespace services {

// The error code of the last file operation (0 after a success).
inline int last_error = 0;

template <typename Result>
Result succeed(Result result) {
  last_error = 0;
  return result;
}

// error: an errno value, or on Windows a Win32 error code.
template <typename Result, typename Error>
Result fail(Result result, Error error) {
  last_error = static_cast<int>(error);
  return result;
}

// A platform request's result, its error code (0 after a success) kept for FERROR.
template <typename Result>
Result record(const platform::RequestResult<Result>& request) {
  last_error = request.error;
  return request.value;
}

}  // namespace services
