// errors.h - the errors that end a run of hsum.
#ifndef HSUM_CONSOLE_ERRORS_H_
#define HSUM_CONSOLE_ERRORS_H_

#include <stdexcept>
#include <string>

namespace hsum {

// An error with a message of the program's own, which may name files: the
// report shows Message; what() gives it with non-ASCII characters as "?".
class EHsumError : public std::runtime_error {
 public:
  explicit EHsumError(const std::wstring& message);
  const std::wstring Message;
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

}  // namespace hsum

#endif  // HSUM_CONSOLE_ERRORS_H_
