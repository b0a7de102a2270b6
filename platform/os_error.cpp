/*
 * Looks up an errno value in one constant table and answers with its fault class, description or
 * words. These answers all go through os_error(), so they come from the same row, and each has its
 * own fallback when no row matches.
 */
#include "platform/os_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kv {

// The first matching row wins, so a second row for the same number would never be reached.
const OsError kOsErrors[] = {
    {ENOENT, "FILE NOT FOUND", nullptr, OsFault::kOther},
    {ENOTDIR, "PATH NOT FOUND", nullptr, OsFault::kOther},
    {ENAMETOOLONG, "PATH NOT FOUND", nullptr, OsFault::kOther},
    {ELOOP, "PATH NOT FOUND", nullptr, OsFault::kOther},
    {EMFILE, "TOO MANY OPEN FILES", nullptr, OsFault::kOther},
    {ENFILE, "TOO MANY OPEN FILES", nullptr, OsFault::kOther},
    {EACCES, "ACCESS DENIED", "permission denied", OsFault::kNoPermission},
    {EPERM, "ACCESS DENIED", "operation not permitted", OsFault::kNoPermission},
    {EROFS, "ACCESS DENIED", "read-only file system", OsFault::kNoPermission},
    {EISDIR, "ACCESS DENIED", nullptr, OsFault::kOther},
    {ENOMEM, "INSUFFICIENT MEMORY", nullptr, OsFault::kOther},
    {EBADF, "INVALID HANDLE", nullptr, OsFault::kOther},
    {EIO, "GENERAL FAILURE", nullptr, OsFault::kDisk},
    {ENOSPC, "DISK FULL", "no space left on the device", OsFault::kNoSpace},
    {EDQUOT, "DISK QUOTA EXCEEDED", "disk quota exceeded", OsFault::kNoSpace},
    {EFBIG, "FILE TOO LARGE", "file too large for the file-size limit", OsFault::kNoSpace},
    {EWOULDBLOCK, "SHARING VIOLATION", nullptr, OsFault::kOther},
    {EBUSY, "SHARING VIOLATION", nullptr, OsFault::kOther},
};
const size_t kOsErrorCount = sizeof kOsErrors / sizeof kOsErrors[0];

const OsError* os_error(int error) {
  for (size_t i = 0; i < kOsErrorCount; ++i) {
    if (kOsErrors[i].error == error) return &kOsErrors[i];
  }
  return nullptr;
}

OsFault os_fault(int error) {
  const OsError* row = os_error(error);
  return row ? row->fault : OsFault::kOther;
}

std::string os_error_description(int error) {
  if (const OsError* row = os_error(error)) return row->description;
  // The text is copied because strerror's own buffer must not be modified.
  std::string text = std::strerror(error);
  // toupper is undefined for negative values other than EOF, hence the cast for bytes above 0x7F.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string os_error_words(int error) {
  const OsError* row = os_error(error);
  // A std::string cannot be built from null: EIO has a row but null `words`, so it gives "" just
  // as an unlisted error does.
  return row && row->words ? row->words : "";
}

}  // namespace kv
