// The file services over the platform's file requests: the checks of their arguments, and the
// error code of each operation kept for FERROR.
#include <algorithm>
#include <type_traits>

#include "outcome.h"
#include "platform/file_requests.h"
#include "services.h"

namespace services {

// The platform's handles are the services' handles, its kNoFile their -1.
static_assert(std::is_same_v<Handle, platform::FileHandle> && kFailed == platform::kNoFile);

Handle FOPEN(std::string_view name, std::optional<int> mode) {
  static constexpr platform::Access kAccess[] = {platform::Access::kRead, platform::Access::kWrite,
                                                 platform::Access::kReadWrite};
  const int access_mode = mode.value_or(0);
  if (access_mode < 0 || access_mode > 2) return fail(kFailed, platform::kInvalidArgumentError);
  return record(platform::open_existing(name, kAccess[access_mode]));
}

Handle FCREATE(std::string_view name, std::optional<int> attribute) {
  if (attribute.value_or(0) != 0) return fail(kFailed, platform::kInvalidArgumentError);
  return record(platform::create_or_empty(name));
}

std::size_t FREAD(Handle handle, std::span<char> buffer, std::size_t count) {
  // A count more than one beyond the buffer is refused by the platform, with no request.
  return record(platform::read_once(handle, buffer, count));
}

std::size_t FWRITE(Handle handle, std::string_view text, std::optional<std::size_t> count) {
  const std::size_t length = count ? std::min(*count, text.size()) : text.size();
  const platform::RequestResult<std::size_t> written = platform::write_once(handle, text.substr(0, length));
  // Fewer bytes taken than given, with no error of the system's: the medium is full.
  if (written.error == 0 && written.value < length) return fail(written.value, platform::kDiskFullError);
  return record(written);
}

bool FCLOSE(std::optional<Handle> handle) {
  if (!handle) return fail(false, platform::kBadHandleError);
  // -1 and other negative numbers are refused by the platform, with no request.
  return record(platform::close_file(*handle));
}

int FERROR() { return last_error; }

bool FSAME(Handle handle, std::string_view name) { return platform::is_same_file(handle, name); }

}  // namespace services
