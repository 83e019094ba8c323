// errors.h - the errors that end a run of hsum.
#ifndef HSUM_CONSOLE_ERRORS_H_
#define HSUM_CONSOLE_ERRORS_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hsum {

// An error with a message of the program's own, which may name files: the
// report shows Message, and on a line of its own after it Detail, when there
// is one (the system's reason); what() gives Message with non-ASCII
// characters as "?".
class EHsumError : public std::runtime_error {
 public:
  explicit EHsumError(const std::wstring& message, std::wstring detail = {});
  const std::wstring Message;
  const std::wstring Detail;
};

// A write to the standard output failed (a closed pipe, a full disk).
class EInOutError : public EHsumError {
 public:
  using EHsumError::EHsumError;
};

// The reader of the standard output, a pipe, has gone (hsum dir | head): the
// output is not wanted any more, and the program ends without a report.
class EPipeClosed : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

// Waiting for a key on the console failed.
class EConsoleError : public EHsumError {
 public:
  using EHsumError::EHsumError;
};

// The sum list file could not be created.
class EFCreateError : public EHsumError {
 public:
  using EHsumError::EHsumError;
};

// The sum list file could not be written.
class EWriteError : public EHsumError {
 public:
  using EHsumError::EHsumError;
};

// The system's text for errorCode, trimmed to close a line (TrimErrorText);
// for 0, the code that the platform layer gives for something that is not a
// regular file, "Not a regular file".
std::wstring SystemReason(std::uint32_t errorCode);

// The failure of a write or close of the list file at path: "Stream write
// error", with "hsum: <path>: <the system's text for errorCode>" as its
// Detail.
EWriteError ListWriteError(const std::wstring& path, std::uint32_t errorCode);

}  // namespace hsum

#endif  // HSUM_CONSOLE_ERRORS_H_
