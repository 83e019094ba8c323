// platform.h - the one door from hsum to the operating system.
//
// Everything hsum needs from the system goes through these declarations: files,
// directory listings, paths, the console, the clock, the locale and the program
// arguments. CMake compiles exactly one implementation, platform/posix or
// platform/win32. No system type crosses this interface; texts are std::wstring
// (UTF-16 on Windows, UTF-32 code points on POSIX, where a file-name byte that is
// not valid UTF-8 becomes a code point from U+DC80 to U+DCFF and is written back as
// that byte).
//
// The platform/ folder is that door: this header, and one implementation per
// system in posix/ and win32/.
#ifndef HSUM_PLATFORM_PLATFORM_H_
#define HSUM_PLATFORM_PLATFORM_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hsum::platform {

// --- Path conventions --------------------------------------------------------

#if defined(_WIN32)
inline constexpr bool IsWindows = true;
// "\" separates folders; "C:" and "\\server\share" are drive parts.
inline constexpr wchar_t PathDelimiter = L'\\';
// Switch arguments begin with one of these characters.
inline constexpr std::wstring_view SwitchPrefixes = L"-/";
// Console lines end with this text.
inline constexpr std::wstring_view ConsoleLineEnd = L"\r\n";
#else
inline constexpr bool IsWindows = false;
// "/" separates folders; a colon is an ordinary character; the root "/" plays
// the part of a drive.
inline constexpr wchar_t PathDelimiter = L'/';
// Every absolute path begins with "/", so only "-" starts a switch.
inline constexpr std::wstring_view SwitchPrefixes = L"-";
inline constexpr std::wstring_view ConsoleLineEnd = L"\n";
#endif

// True when two file names that differ only in letter case name the same file.
inline constexpr bool PathsIgnoreCase = IsWindows;

// --- Process -----------------------------------------------------------------

// Prepares the process before anything else runs: keeps the program arguments,
// takes the user's collation from the environment, and (POSIX) ignores SIGPIPE
// so that a write to a closed pipe fails as an ordinary write error. On POSIX
// a standard descriptor (0 to 2) that was closed at the start stays taken, so
// that no file opened later stands in for it; using it still fails (EBADF).
void StartProcess(int argc, char** argv);

// The program arguments after the program's own name. On Windows the caller
// splits CommandLineText() instead; there this list is empty.
std::vector<std::wstring> ArgumentList();

// The raw command line (GetCommandLineW) where the system does not split it for
// the program; nothing on POSIX, where the shell has split it already.
std::optional<std::wstring> CommandLineText();

// The number of processors this process may run on (its affinity), at least 1.
int ProcessorCount();

// True when path lies on a disk with moving heads (Linux: the device's
// queue/rotational in sysfs; Windows: the volume's seek penalty), where reading
// several files at once makes it seek. False when it cannot be told, as for a
// virtio disk, whose flag is the guest's default and not the medium's.
bool IsOnRotationalDisk(const std::wstring& path);

// --- Memory ------------------------------------------------------------------

// The size and alignment of the memory that AllocateBuffers hands out: a large
// page of the x86 processors (2 MiB).
inline constexpr std::size_t BufferBlockBytes = std::size_t{2} << 20;

// BufferBlockBytes of memory for buffers that are written soon after they are
// taken, backed by one large page where the system offers them (Linux:
// transparent huge pages), so that its first use costs the system one page
// fault instead of 512: on a virtual machine a fault can cost 10 us. The caller
// writes the bytes before it reads them. nullptr when the system has no memory
// to give.
void* AllocateBuffers();
// Gives back what AllocateBuffers returned; nothing for nullptr.
void FreeBuffers(void* block);

// --- Clock and locale --------------------------------------------------------

// A millisecond tick counter that wraps modulo 2^32 (GetTickCount on Windows,
// CLOCK_MONOTONIC_COARSE on POSIX). Cheap enough to call once per 64-byte block.
std::uint32_t TickCount();

struct TNumberSeparators {
  std::wstring Thousands;
  std::wstring Decimal;
};

// The user's thousands and decimal separators; each is empty when the locale
// gives none.
TNumberSeparators UserNumberSeparators();

// The user's order of texts without regard to letter case is that of their
// collation keys under CompareCollationKeys, a text's key being the text with
// each character replaced by CollationKeyChar of it. Keys are made one
// character at a time so that a caller can compare texts that it keeps in
// pieces.

// The character as it stands in a collation key: in lower case on POSIX
// (towlower under the user's locale); itself on Windows, whose comparison
// ignores letter case by itself.
wchar_t CollationKeyChar(wchar_t c);

// Compares two collation keys under the user's locale: negative, 0 or
// positive (wcscoll on POSIX; CompareStringW with NORM_IGNORECASE on Windows,
// where a call that fails gives 0). Keys of texts that differ may compare
// equal.
int CompareCollationKeys(const std::wstring& a, const std::wstring& b);

// True when CompareCollationKeys is plain code-point order, so that keys may
// be compared a piece at a time: on POSIX under a collation with no rules of
// its own (the C locale; glibc's C.UTF-8 too); never on Windows, whose order
// passes over characters such as the hyphen.
bool CollatesByCodePoint();

// True when the first text equals the second without regard to letter case
// under the user's locale (CompareStringW with NORM_IGNORECASE on Windows).
bool SameTextIgnoreCase(std::wstring_view a, std::wstring_view b);

// --- Files -------------------------------------------------------------------

// The paths below may be of any length. On POSIX one of PATH_MAX bytes or
// more, as in a working folder nested that deep, is reached a piece at a
// time; on Windows one whose full path is MAX_PATH characters or more goes to
// the system in the extended-length form ("\\?\C:\...", "\\?\UNC\..."),
// made from its full path.

// Attribute bits of a directory entry or path, with the Win32 values. On POSIX a
// directory has aDirectory, a symbolic link adds aReparsePoint, a name that
// begins with "." has aHidden, and anything that is neither a regular file nor
// a directory has aDevice.
enum : std::uint32_t {
  aReadOnly = 0x1,
  aHidden = 0x2,
  aSystem = 0x4,
  aDirectory = 0x10,
  aArchive = 0x20,
  aDevice = 0x40,
  aNormal = 0x80,
  aReparsePoint = 0x400,
};

// Error codes of file and search operations, with the Win32 values; the POSIX
// implementation maps errno onto them (anything else becomes eAccessDenied).
enum : std::uint32_t {
  eSuccess = 0,
  eFileNotFound = 2,
  ePathNotFound = 3,
  eAccessDenied = 5,
  eNoMoreFiles = 18,
  eInvalidName = 123,
};

// True for a name that begins with "." and is not "." or "..": the names
// that POSIX tools keep out of sight (.git, .profile). The POSIX attribute word
// marks them aHidden; on Windows, where the attribute word says nothing of the
// name, a search that passes over hidden folders tests the name itself.
inline bool IsDotName(std::wstring_view name) {
  return name.starts_with(L'.') && name != L"." && name != L"..";
}

// The attribute word of the path (GetFileAttributesW; stat on POSIX, with
// aReparsePoint from lstat). Returns eSuccess, or the error code and leaves
// attributes alone.
std::uint32_t GetPathAttributes(const std::wstring& path, std::uint32_t& attributes);

// The path made absolute against the current directory, "." and ".." resolved
// (GetFullPathNameW on Windows; on POSIX as text, with repeated "/"
// collapsed), of any length. Empty when the path is empty or cannot be
// expanded.
std::wstring FullPathName(const std::wstring& path);

// One entry of a directory listing.
struct TFindData {
  std::uint32_t Attributes = 0;
  std::wstring Name;
  // The system's own error code (errno on POSIX, GetLastError on Windows) of
  // the last FindFirst or FindNext that failed on this data, for
  // SystemErrorText; 0 after a success. On POSIX, where no call failed, a name
  // that is not there gives ENOENT and the end of a listing 0.
  std::uint32_t SystemError = 0;
  // The length of an entry that is not a folder, as the listing found it,
  // or -1 when it is not known: on Windows the listing's own (a link's is
  // its own, not its target's); on POSIX only when FindFirst was asked for
  // lengths (esLookedUp), from a status call of the entry, links followed.
  // Only a hint, for the order of work: the length that counts is the one
  // the file has when it is opened.
  std::int64_t Size = -1;
  // The later of the modification and status-change times of an entry that
  // is not a folder, links followed, in GetFileTimes's units, or -1 when it
  // is not known: on POSIX it comes with the length (esLookedUp) from the
  // same status call; Windows listings leave it unknown.
  std::int64_t LastChanged = -1;
  // The number of the file that the entry names on its device, links
  // followed (the inode: the listing's d_ino, or a status call's where the
  // entry needed one), or 0 when the listing does not tell it (Windows,
  // whose listings give no file index: ListingsGiveFileIndex). Two entries
  // of one number on one device are one file under two names.
  std::uint64_t FileIndex = 0;
  // The last-write time of an entry that is not a folder as the listing
  // found it, in TFileTimes's units (a link's is its own), or 0 where the
  // listing does not tell it (POSIX). A hint, as Size is: on NTFS the entry
  // of a file's other hard link keeps the length and times the file had when
  // it was last used through that name.
  std::int64_t Modified = 0;
};

// True where a listing gives each entry's FileIndex: on POSIX, not on Windows.
inline constexpr bool ListingsGiveFileIndex = !IsWindows;

// Whether a listing on POSIX looks up the length of each entry that is not a
// folder, which takes a status call of each: esUnknown leaves them unknown
// (-1). Windows listings know them anyway.
enum TEntrySizes { esUnknown, esLookedUp };

class TDirectoryListing;
// An open directory search; nullptr while none is open.
using TSearchHandle = TDirectoryListing*;

// How FindFirst takes the name part of its pattern: as a mask with "*" and
// "?", or as one literal name. The difference is POSIX's alone, where "*" and
// "?" are legal in a name; Windows names cannot hold them. nmMaskAndFolders
// applies the mask to the entries that are not folders and delivers every
// folder (an entry with aDirectory) whatever its name, so that one listing
// yields both the files and the sub-folders of a folder. On Windows a mask
// other than "*" then takes two FindFirstFileW searches, since only the system
// matches its masks (short names included): first the files the mask matches,
// then the folders.
enum TNameMatch { nmMask, nmLiteral, nmMaskAndFolders };

// Starts a listing of the entries that match the name part of pattern in its
// folder (FindFirstFileW). Masks use "*" and "?"; on POSIX they match case-
// sensitively, "*" also matches names that begin with ".", a "*" or "?" in a
// name is an ordinary character, the "." and ".." entries are left out, and a
// name without a wildcard, or any name with nmLiteral, is looked up directly. The folder part is
// always literal. Returns eSuccess with handle open and data holding the first entry, or an error
// code with handle nullptr.
std::uint32_t FindFirst(const std::wstring& pattern, TSearchHandle& handle, TFindData& data,
                        TNameMatch match = nmMask, TEntrySizes sizes = esUnknown);

// Moves to the next entry (FindNextFileW). Returns eSuccess, eNoMoreFiles at the
// end, or another error code; the handle stays open either way.
std::uint32_t FindNext(TSearchHandle handle, TFindData& data);

// Ends a search that FindFirst opened.
void FindClose(TSearchHandle handle);

// An open file, opaque above this layer; destroying a TFilePtr closes it.
class TFile;
struct TFileCloser {
  void operator()(TFile* file) const;
};
using TFilePtr = std::unique_ptr<TFile, TFileCloser>;

// Opens an existing file for reading while other programs may go on reading,
// writing, renaming and deleting it (CreateFileW with read, write and delete
// sharing). On POSIX only a regular file opens, and the open never blocks (a
// FIFO fails at once). Returns nullptr when the file cannot be opened, and
// then sets errorCode, when given, to the system's code for SystemErrorText:
// on POSIX EISDIR for a folder and 0 for anything else that is not a regular
// file.
TFilePtr OpenSharedReadFile(const std::wstring& path, std::uint32_t* errorCode = nullptr);

// True when the path names something that is neither a regular file nor a
// folder, links followed: a FIFO, a socket or a device (stat on POSIX;
// FILE_ATTRIBUTE_DEVICE on Windows). False for a regular file, a folder,
// nothing at all, or a path that cannot be looked at, whose open then tells
// what is wrong. Looks, and opens nothing.
bool IsSpecialFile(const std::wstring& path);

// True when the full path is a name the system gives to one of the process's
// own descriptors: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/<n> and
// /proc/self/fd/<n> on POSIX, whatever they lead to; never on Windows. Looks
// at the text alone.
bool IsDescriptorPath(const std::wstring& path);

// What tells one file from every other, links followed, and what a listing
// shows of it.
struct TFileIdentity {
  // The device (st_dev; on Windows the volume's serial number) and the
  // file's number on it (st_ino; the file index).
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;
  // How many names the file has (st_nlink; nNumberOfLinks).
  std::uint32_t Links = 0;
  // Its length and last-write time, in TFindData's units.
  std::int64_t Size = 0;
  std::int64_t Modified = 0;
};

// The identity of the file at path (stat; on Windows an open that asks for
// no access right, which a file open elsewhere for writing allows, and
// GetFileInformationByHandle). False when it cannot be looked at; identity is
// then left alone.
bool GetFileIdentity(const std::wstring& path, TFileIdentity& identity);

// True when two identities are of one file: the same device and number.
inline bool IsSameFile(const TFileIdentity& a, const TFileIdentity& b) {
  return a.Device == b.Device && a.Index == b.Index;
}

// True when both paths name one existing file, links followed
// (GetFileIdentity of each), so that a linked folder, a hard link or another
// spelling of a path is known for the same file. False when either cannot be
// looked at. Costs a look-up of each path (two opens on Windows).
inline bool SameFile(const std::wstring& a, const std::wstring& b) {
  TFileIdentity first;
  TFileIdentity second;
  return GetFileIdentity(a, first) && GetFileIdentity(b, second) && IsSameFile(first, second);
}

// What a status call tells of a path, links followed: enough to tell that a
// file was changed after a list of it was written.
struct TFileTimes {
  // The times of the last change to the content and of the last change to
  // the file's status (a rename, a new owner or mode, a copy over it), in
  // units comparable with each other and with TimeNow() (nanoseconds since
  // 1970 on POSIX; on Windows 100 ns since 1601, and the status time is the
  // creation time, which a copy or a move in from another volume renews).
  std::int64_t Modified = 0;
  std::int64_t Changed = 0;
  // A regular file, not a folder, pipe or device.
  bool IsRegular = false;
  std::int64_t Size = 0;
};

// The times of the file at path (stat; GetFileAttributesExW on Windows).
// False when nothing can be looked at there; times is then left alone.
bool GetFileTimes(const std::wstring& path, TFileTimes& times);

// The time now, in GetFileTimes's units.
std::int64_t TimeNow();

// The waits for a pipe below (OpenPipeFile, ReadPipe, ReadStdin) last as long
// as the other end keeps silent. A thread that waits for one on behalf of
// another gives a stop, a flag that the other thread sets when it no longer
// wants the data; once it is set the wait ends as a failure (ECANCELED;
// ERROR_OPERATION_ABORTED on Windows), and so does every wait begun after.
// Without a stop a wait lasts until the other end speaks. On POSIX the
// descriptor is opened so that it never blocks and is watched with poll,
// which looks at the stop at least every 50 ms: a flag rather than a
// descriptor that would wake poll at once, so that the owner of the stop
// needs no descriptor of its own, and its start no new way to fail. On
// Windows the stop is looked at before each open and read, but a read that
// waits is not ended by it (a synchronous ReadFile cannot be).

// Opens a pipe or a device named as a target (a FIFO, <(command), /dev/stdin)
// to be read from where it stands to its end with ReadPipe: on POSIX a FIFO or
// a character device, which stat tells before the open, and whose open then
// waits for a FIFO's writer; on Windows whatever GetFileType calls a pipe or a
// character device. Anything else is not opened. Returns nullptr when the
// file cannot be opened, or stop ends the wait, and then sets errorCode, when
// given, as OpenSharedReadFile does (0 for a file of another kind). On POSIX
// the wait for a writer lasts until it has written or has closed the FIFO: a
// writer that opens it and stays silent holds the open as it would otherwise
// hold the first read.
TFilePtr OpenPipeFile(const std::wstring& path, std::uint32_t* errorCode = nullptr,
                      const std::atomic<bool>* stop = nullptr);

// True when systemError, a code that OpenSharedReadFile or OpenPipeFile set,
// says that nothing is there by that name: ENOENT on POSIX (a link that leads
// nowhere too); ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND on Windows.
bool IsNotFound(std::uint32_t systemError);

// True when an open failed only because too many files are open: the
// process's table of descriptors is full (EMFILE) or the system's (ENFILE);
// ERROR_TOO_MANY_OPEN_FILES on Windows. systemError is the code that
// OpenSharedReadFile or OpenPipeFile set.
bool IsTooManyOpenFiles(std::uint32_t systemError);

// Reads up to count bytes from the standard input, waiting until count bytes
// have come or the input has ended (a terminal: until end of input). Returns
// the number delivered, fewer than count only at the end; -1 when reading
// fails, with the system's code in errorCode, when given (never 0: a folder
// as the input gives EISDIR on POSIX, a closed one EBADF). The bytes that came
// before a failure are lost with it. On Windows a pipe whose writer closed it
// has ended. stop, when given, ends a wait for the input as above; the
// standard input's own mode is left alone (on POSIX it may be shared with
// other programs), so a read follows a poll that found data, and waits only
// when another reader of the same input takes that data first.
std::int32_t ReadStdin(void* buffer, std::int32_t count, std::uint32_t* errorCode = nullptr,
                       const std::atomic<bool>* stop = nullptr);

// The same from a file that OpenPipeFile opened.
std::int32_t ReadPipe(TFile& file, void* buffer, std::int32_t count,
                      std::uint32_t* errorCode = nullptr, const std::atomic<bool>* stop = nullptr);

// The file's length when it was opened, kept from the open (fstat;
// GetFileSizeEx on Windows): no system call. 0 also when the system reported
// no length, as it does for the pseudo-files of procfs, which still have data.
std::int64_t OpenedFileSize(const TFile& file);

// Reads up to count bytes from position on with positional reads that neither
// use nor need the file pointer (pread; ReadFile with an OVERLAPPED offset).
// Returns the number delivered: fewer than count only at the end of the data,
// 0 there and before position 0. A read error is never taken for the end: it
// returns -1, with the system's code in errorCode when given (never 0), and
// the bytes that came before it in the same call are not counted.
std::int32_t FileReadAt(TFile& file, std::int64_t position, void* buffer, std::int32_t count,
                        std::uint32_t* errorCode = nullptr);

// --- Small files, many at a time --------------------------------------------

// A file for a TWholeFileReader to read: its path, and the room for its bytes.
struct TWholeFile {
  const std::wstring* Path = nullptr;
  std::uint8_t* Buffer = nullptr;
  std::size_t Capacity = 0;
  // The length the caller found the file to have, -1 when it has none: the
  // reader then looks at the file's status.
  std::int64_t FoundLength = -1;
  // Set by ReadWhole: the file's length when all its bytes are in Buffer,
  // else -1.
  std::int64_t Length = -1;
};

// Reads small files whole, many of them with one call into the system, for
// the one thread that opened it. On Linux through io_uring, with descriptors
// of its own (direct descriptors): the process's table of descriptors, whose
// lock every open and close of every thread takes, is not touched, and the
// opens, reads and closes of a batch of files cost one system call. Not on
// Windows.
class TWholeFileReader {
 public:
  virtual ~TWholeFileReader() = default;

  // Reads each file whole into its buffer when its status, or the length
  // found, says it is a regular file of 1 to Capacity bytes (below Capacity
  // for a length found) and it opens and reads that many bytes without
  // fault; with a length found, also a read that finds the end just after
  // them. Every other file (longer, empty, not a regular file, missing, cut
  // short or grown, a read that failed) has Length -1, is not opened unless
  // its status said so, and is for the caller to open the usual way, which
  // tells why. At most the reader's files at once.
  virtual void ReadWhole(std::span<TWholeFile> files) = 0;
};

// A reader of up to files at once; nullptr where the system has none or
// refuses it (an old kernel, io_uring disabled, a container's filter).
std::unique_ptr<TWholeFileReader> OpenWholeFileReader(std::size_t files);

// True when the file system that holds path reads small files faster through
// a TWholeFileReader than with the plain calls, as measured on a local disk's
// (ext4, XFS, Btrfs, F2FS) and on tmpfs. False elsewhere: file systems not
// measured keep the plain calls.
bool WholeFileReaderPays(const std::wstring& path);

// How a list-file save ended.
enum TSaveResult { srOk, srCannotCreate, srWriteFailed, srLengthChanged };

// Creates the file, replacing an existing regular file, writes data with one
// write and keeps it open for the saves that follow: file receives it on srOk
// only; after a failed write it is cut to length 0 and closed. A name that
// stands for anything but a regular file (a folder, a FIFO, a device, a pipe
// such as /dev/stdout; on Windows whatever GetFileType does not call a disk
// file) is not written: srCannotCreate with errorCode 0 (EISDIR on POSIX for
// a folder), and on POSIX it is looked at before it is opened, so that no
// device is opened and no open waits for a FIFO's reader. On Windows it is opened with read, write
// and delete sharing (CREATE_ALWAYS), so that readers are not locked out. On srCannotCreate and
// srWriteFailed, errorCode is the system's code (a write that wrote less and told no error: EIO on
// POSIX, ERROR_DISK_FULL on Windows).
TSaveResult CreateListFile(const std::wstring& path, std::string_view data, TFilePtr& file,
                           std::uint32_t& errorCode);

// Writes data at offset expectedLength with one positional write (pwrite;
// WriteFile with an OVERLAPPED offset) when the open file still has exactly
// that length and still has a name (fstat with st_nlink;
// GetFileInformationByHandle on Windows). srLengthChanged when it has not, and
// nothing is written. srWriteFailed when the write fails (a full disk), and
// the file is cut back to expectedLength, so that no part of a line stays;
// errorCode, when given, then receives the system's code as CreateListFile
// gives it. A file that was renamed, or rewritten to the same length, is not
// noticed; on Windows neither is a deletion that waits for the file's handles
// to close.
TSaveResult WriteListFileAt(TFile& file, std::int64_t expectedLength, std::string_view data,
                            std::uint32_t* errorCode = nullptr);

// Gives the file at from the name to, in one step that replaces a file of
// that name (rename; MoveFileExW with MOVEFILE_REPLACE_EXISTING), so that
// whoever opens to sees the old file or the new one, never neither. Both lie
// in one folder, on POSIX at any depth. False when it fails, with the
// system's code in errorCode.
bool ReplaceFileByName(const std::wstring& from, const std::wstring& to, std::uint32_t& errorCode);

// The full path of the file that path leads to when it is a symbolic link,
// through every link (realpath on POSIX), so that the file can be replaced
// and the link kept; path itself when it is no link, or the link cannot be
// followed, and on Windows.
std::wstring ResolvedLinkPath(const std::wstring& path);

// Deletes the file (unlink; DeleteFileW), on POSIX at any depth. False when
// that fails.
bool DeleteFileByName(const std::wstring& path);

// Closes a file that CreateListFile opened. False when the close fails, which
// can be a write that the system had deferred, with the system's code in
// errorCode when given.
bool CloseListFile(TFilePtr file, std::uint32_t* errorCode = nullptr);

// The system's text for an error code as the system gives it: FormatMessageW on
// Windows, whose messages end in a period and CR LF (empty for a code it has no
// text for); strerror on POSIX.
std::wstring SystemErrorText(std::uint32_t errorCode);

// The text in the encoding of the list file: the ANSI code page on Windows
// (characters it lacks replaced as the system does), UTF-8 on POSIX.
std::string ListFileBytes(std::wstring_view text);

// The text of bytes read from a sum list, the inverse of ListFileBytes. POSIX:
// UTF-8, every byte that is not part of valid UTF-8 becoming U+DC80 + byte.
// Windows: with utf8First, UTF-8 when the bytes are valid UTF-8 (md5sum's
// lists, and lists that came as UTF-16 or with a UTF-8 mark), otherwise the
// ANSI code page, in which hsum writes its own lists.
std::wstring ListFileText(std::string_view bytes, bool utf8First);

// The text as UTF-8, the encoding of md5sum's lists on every platform: on
// POSIX each U+DC80 + byte becomes that byte again, on Windows a lone surrogate
// becomes U+FFFD (text/utf8.h).
std::string Utf8Bytes(std::wstring_view text);

// --- Console -----------------------------------------------------------------

// The text in the console's encoding: the OEM code page on Windows, UTF-8 on
// POSIX.
std::string ConsoleBytes(std::wstring_view text);
// The same, appended to bytes.
void AppendConsoleBytes(std::wstring_view text, std::string& bytes);

// True when the standard output, or the standard error stream, is a terminal
// (a console on Windows).
bool StdoutIsTerminal();
bool StderrIsTerminal();

// The columns of the terminal (the console window on Windows) that the
// standard output, or the standard error stream, shows on; 0 when that is
// no terminal or its width cannot be told.
int StdoutColumns();
int StderrColumns();

// Where a line of the screen stands open, without its line end: a status
// line that is rewritten in place.
enum TOpenLine { olNone, olOutput, olErrorStream };

// Notes where a line stands open, so that Ctrl+C ends the program on a fresh
// line: from the first call with a line open, Ctrl+C (SIGINT on POSIX, where
// it is not ignored; the console's control handler on Windows) writes a line
// end to the stream that holds the open line, then ends the program as it
// would have.
void NoteOpenLine(TOpenLine line);

enum TWriteResult { wrOk, wrFailed, wrPipeClosed };

// Writes bytes to the standard output, unbuffered. wrPipeClosed when the
// reader of a pipe has gone (EPIPE; ERROR_BROKEN_PIPE or ERROR_NO_DATA),
// wrFailed for any other failure.
TWriteResult WriteStdout(std::string_view bytes);

// Writes bytes to the standard error stream, unbuffered. False when the write
// fails.
bool WriteStderr(std::string_view bytes);

// One console input event.
struct TKeyEvent {
  bool IsKeyEvent = false;
  bool KeyDown = false;
  std::uint16_t VirtualKeyCode = 0;
  wchar_t UnicodeChar = 0;
};

// The console input while a key is awaited. On POSIX a terminal is switched to
// non-canonical input without echo for the object's lifetime (what was typed
// ahead is discarded) and every byte is a key-down event with no virtual-key
// code; the terminal's mode comes back when the object is destroyed.
class TConsoleInput {
 public:
  virtual ~TConsoleInput() = default;
  // Looks at the next pending event without removing it; false when none is
  // pending or the input is not a console.
  virtual bool Peek(TKeyEvent& event) = 0;
  // Removes and returns the next event; false when reading fails (input that is
  // not a console).
  virtual bool Read(TKeyEvent& event) = 0;
  // Waits until an event is pending; false when waiting fails.
  virtual bool Wait() = 0;
  // Gives up the rest of the time slice.
  virtual void Yield() = 0;
};

std::unique_ptr<TConsoleInput> OpenConsoleInput();

}  // namespace hsum::platform

#endif  // HSUM_PLATFORM_PLATFORM_H_
