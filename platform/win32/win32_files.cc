// win32_files.cc - the files hsum reads and the list file it writes, on Windows.
#include "platform/win32/win32api.h"

#include "platform/platform.h"
#include "platform/win32/win32_longpath.h"
#include "platform/win32/win32common.h"
#include "text/utf8.h"

namespace hsum::platform {

class TFile {
 public:
  TFile(HANDLE handle, std::int64_t size) : Handle(handle), Size(size) {}
  HANDLE Handle;
  // The length when the file was opened.
  std::int64_t Size;
};

namespace {

// Delete sharing exists only on the NT family. Every Windows that runs this
// program is of that family, but asking keeps the open from failing with an
// invalid parameter wherever that might not hold.
bool IsNtFamily() {
  static const bool isNt = [] {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return ::GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  }();
  return isNt;
}

bool IsStopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// The OVERLAPPED block that makes a ReadFile or WriteFile on a synchronous
// handle start at position.
OVERLAPPED AtPosition(std::int64_t position) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(position);
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return overlapped;
}

// One WriteFile of all the bytes at position; a short write is a failure.
bool WriteWholeAt(HANDLE file, std::int64_t position, std::string_view data) {
  OVERLAPPED overlapped = AtPosition(position);
  DWORD written = 0;
  if (!::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, &overlapped)) {
    return false;
  }
  if (written == data.size()) return true;
  // Fewer bytes and no error: the disk took no more.
  ::SetLastError(ERROR_DISK_FULL);
  return false;
}

// Read, write and delete sharing where the system has it.
DWORD ShareEverything() {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (IsNtFamily()) share |= FILE_SHARE_DELETE;
  return share;
}

// Opens what path names for reading, sharing it with every other program;
// INVALID_HANDLE_VALUE, with errorCode set when given, when it does not open.
HANDLE OpenForSharedReading(const std::wstring& path, std::uint32_t* errorCode) {
  const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, ShareEverything(),
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE && errorCode != nullptr) *errorCode = LastErrorCode();
  return handle;
}

}  // namespace

TFilePtr OpenSharedReadFile(const std::wstring& path, std::uint32_t* errorCode) {
  // Other programs may go on writing, renaming and deleting the file while it
  // is hashed; the sum then is of whatever was read.
  const HANDLE handle = OpenForSharedReading(path, errorCode);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // A handle without a size (a device) is read as one whose size is asked later.
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle, &size)) size.QuadPart = 0;
  return TFilePtr(new TFile(handle, size.QuadPart));
}

namespace {

std::int64_t TimeValue(const FILETIME& time) {
  return JoinedHalves(time.dwHighDateTime, time.dwLowDateTime);
}

}  // namespace

bool GetFileIdentity(const std::wstring& path, TFileIdentity& identity) {
  // No access right is asked for: the file's information needs none, and the
  // file may be open for writing elsewhere (the list is).
  const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), 0, ShareEverything(), nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  ::CloseHandle(handle);
  if (!known) return false;
  identity.Device = information.dwVolumeSerialNumber;
  identity.Index = static_cast<std::uint64_t>(
      JoinedHalves(information.nFileIndexHigh, information.nFileIndexLow));
  identity.Links = information.nNumberOfLinks;
  identity.Size = JoinedHalves(information.nFileSizeHigh, information.nFileSizeLow);
  identity.Modified = TimeValue(information.ftLastWriteTime);
  return true;
}

bool IsDescriptorPath(const std::wstring&) { return false; }

bool IsSpecialFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
}

bool GetFileTimes(const std::wstring& path, TFileTimes& times) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  times.Modified = TimeValue(data.ftLastWriteTime);
  times.Changed = TimeValue(data.ftCreationTime);
  times.IsRegular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  times.Size = JoinedHalves(data.nFileSizeHigh, data.nFileSizeLow);
  return true;
}

std::int64_t TimeNow() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return TimeValue(now);
}

std::int64_t OpenedFileSize(const TFile& file) { return file.Size; }

std::int32_t FileReadAt(TFile& file, std::int64_t position, void* buffer, std::int32_t count,
                        std::uint32_t* errorCode) {
  if (count <= 0 || position < 0) return 0;
  OVERLAPPED overlapped = AtPosition(position);
  DWORD delivered = 0;
  if (!::ReadFile(file.Handle, buffer, static_cast<DWORD>(count), &delivered, &overlapped)) {
    // At or beyond the end the read fails with ERROR_HANDLE_EOF: no data there.
    const std::uint32_t error = LastErrorCode();
    if (error == ERROR_HANDLE_EOF) return 0;
    if (errorCode != nullptr) *errorCode = error;
    return -1;
  }
  return static_cast<std::int32_t>(delivered);
}

void TFileCloser::operator()(TFile* file) const {
  ::CloseHandle(file->Handle);
  delete file;
}

namespace {

// Ends the file at length; a failure is left for the caller's error report.
void CutAt(HANDLE handle, std::int64_t length) {
  LARGE_INTEGER distance;
  distance.QuadPart = length;
  if (::SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN)) ::SetEndOfFile(handle);
}

}  // namespace

TSaveResult CreateListFile(const std::wstring& path, std::string_view data, TFilePtr& file,
                           std::uint32_t& errorCode) {
  const HANDLE handle =
      ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareEverything(),
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errorCode = LastErrorCode();
    return srCannotCreate;
  }
  TFilePtr created(new TFile(handle, 0));
  // A console, a pipe or a device is no list file.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    errorCode = 0;
    return srCannotCreate;
  }
  if (!WriteWholeAt(handle, 0, data)) {
    errorCode = LastErrorCode();
    // No part of a line stays behind.
    CutAt(handle, 0);
    return srWriteFailed;
  }
  file = std::move(created);
  return srOk;
}

TSaveResult WriteListFileAt(TFile& file, std::int64_t expectedLength, std::string_view data,
                            std::uint32_t* errorCode) {
  // A file that someone else changed or truncated, or that lost its last name,
  // gets the whole list again from the caller.
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(file.Handle, &information) || information.nNumberOfLinks == 0 ||
      ((static_cast<std::int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow) !=
          expectedLength) {
    return srLengthChanged;
  }
  if (WriteWholeAt(file.Handle, expectedLength, data)) return srOk;
  if (errorCode != nullptr) *errorCode = LastErrorCode();
  // Back to what the last save left: no part of a line stays behind.
  CutAt(file.Handle, expectedLength);
  return srWriteFailed;
}

bool ReplaceFileByName(const std::wstring& from, const std::wstring& to, std::uint32_t& errorCode) {
  const std::wstring source = SystemPath(from);
  const std::wstring target = SystemPath(to);
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  errorCode = LastErrorCode();
  return false;
}

bool DeleteFileByName(const std::wstring& path) {
  return ::DeleteFileW(SystemPath(path).c_str()) != 0;
}

std::wstring ResolvedLinkPath(const std::wstring& path) { return path; }

bool CloseListFile(TFilePtr file, std::uint32_t* errorCode) {
  const HANDLE handle = file->Handle;
  delete file.release();
  if (::CloseHandle(handle) != 0) return true;
  if (errorCode != nullptr) *errorCode = LastErrorCode();
  return false;
}

std::wstring SystemErrorText(std::uint32_t errorCode) {
  wchar_t* message = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives a pointer
  // to the text, which LocalFree releases.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text;
  if (length != 0 && message != nullptr) text.assign(message, length);
  if (message != nullptr) ::LocalFree(message);
  return text;
}

std::string ListFileBytes(std::wstring_view text) { return CodePageBytes(CP_ACP, text); }

std::string Utf8Bytes(std::wstring_view text) { return Utf16ToUtf8(text); }

TFilePtr OpenPipeFile(const std::wstring& path, std::uint32_t* errorCode,
                      const std::atomic<bool>* stop) {
  if (IsStopped(stop)) {
    if (errorCode != nullptr) *errorCode = ERROR_OPERATION_ABORTED;
    return nullptr;
  }
  const HANDLE handle = OpenForSharedReading(path, errorCode);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) return TFilePtr(new TFile(handle, -1));
  ::CloseHandle(handle);
  if (errorCode != nullptr) *errorCode = 0;
  return nullptr;
}

bool IsNotFound(std::uint32_t systemError) {
  return systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND;
}

bool IsTooManyOpenFiles(std::uint32_t systemError) {
  return systemError == ERROR_TOO_MANY_OPEN_FILES;
}

// Windows opens and reads its files one by one: its handle table is not the
// POSIX descriptor table, and there is no ring to batch them in.
std::unique_ptr<TWholeFileReader> OpenWholeFileReader(std::size_t) { return nullptr; }

bool WholeFileReaderPays(const std::wstring&) { return false; }

namespace {

// Reads until count bytes have come or the data has ended; -1 on a failure.
// A stop is looked at before each read; a read that waits goes on waiting.
std::int32_t ReadToCountOrEnd(HANDLE input, void* buffer, std::int32_t count,
                              std::uint32_t* errorCode, const std::atomic<bool>* stop) {
  auto* destination = static_cast<char*>(buffer);
  std::int32_t total = 0;
  while (total < count) {
    if (IsStopped(stop)) {
      if (errorCode != nullptr) *errorCode = ERROR_OPERATION_ABORTED;
      return -1;
    }
    DWORD delivered = 0;
    if (!::ReadFile(input, destination + total, static_cast<DWORD>(count - total), &delivered,
                    nullptr)) {
      // The writer of a pipe closing it is its end, not an error.
      const std::uint32_t error = LastErrorCode();
      if (error == ERROR_BROKEN_PIPE) break;
      if (errorCode != nullptr) *errorCode = error;
      return -1;
    }
    if (delivered == 0) break;
    total += static_cast<std::int32_t>(delivered);
  }
  return total;
}

}  // namespace

std::int32_t ReadStdin(void* buffer, std::int32_t count, std::uint32_t* errorCode,
                       const std::atomic<bool>* stop) {
  return ReadToCountOrEnd(::GetStdHandle(STD_INPUT_HANDLE), buffer, count, errorCode, stop);
}

std::int32_t ReadPipe(TFile& file, void* buffer, std::int32_t count, std::uint32_t* errorCode,
                      const std::atomic<bool>* stop) {
  return ReadToCountOrEnd(file.Handle, buffer, count, errorCode, stop);
}

std::wstring ListFileText(std::string_view bytes, bool utf8First) {
  if (utf8First) {
    if (std::optional<std::wstring> text = CodePageText(CP_UTF8, bytes, true)) return *text;
  }
  return CodePageText(CP_ACP, bytes, false).value_or(std::wstring());
}

}  // namespace hsum::platform
