// targetnames.h - the names of files and folders to hash, read from a file or
// a pipe (-files:<file>), as find prints them.
#ifndef HSUM_CLI_TARGETNAMES_H_
#define HSUM_CLI_TARGETNAMES_H_

#include <cstdint>
#include <functional>
#include <string>

#include "streams/stream.h"

namespace hsum {

// The bytes read from the stream at a time, and how far it is searched for a
// NUL byte.
inline constexpr std::int32_t NamesChunkBytes = 64 * 1024;

// Reads names from the stream and calls onName with each one as it comes:
// one name a line (LF, with a CR before it dropped), or, when the first
// NamesChunkBytes hold a NUL byte, names separated by NUL bytes (find
// -print0), which may hold line ends themselves. Empty names are passed over. A name is
// decoded as a list file's text is (platform::ListFileText: UTF-8, and on
// POSIX every byte that is not UTF-8 kept), so that any name comes back.
// Returns false when a read fails (the stream's ReadErrorCode tells why): the
// names that came before it have been delivered, the one it cut has not.
bool ReadTargetNames(TStream& stream, const std::function<void(const std::wstring&)>& onName,
                     std::int32_t chunkBytes = NamesChunkBytes);

}  // namespace hsum

#endif  // HSUM_CLI_TARGETNAMES_H_
