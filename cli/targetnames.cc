// targetnames.cc - splitting a stream of names by lines or NUL bytes.
#include "cli/targetnames.h"

#include <string>

#include "platform/platform.h"

namespace hsum {
namespace {

void DeliverName(std::string_view bytes, char separator,
                 const std::function<void(const std::wstring&)>& onName) {
  if (separator == '\n' && !bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  if (!bytes.empty()) onName(platform::ListFileText(bytes, true));
}

}  // namespace

bool ReadTargetNames(TStream& stream, const std::function<void(const std::wstring&)>& onName,
                     std::int32_t chunkBytes) {
  std::string chunk(static_cast<std::size_t>(chunkBytes), '\0');
  // The bytes read and not yet delivered: a name begun, or everything while
  // the separator is not known yet.
  std::string pending;
  char separator = 0;
  for (bool ended = false; !ended;) {
    const std::int32_t count = stream.Read(chunk.data(), chunkBytes);
    if (count < 0) return false;
    ended = count < chunkBytes;
    if (count > 0) pending.append(chunk.data(), static_cast<std::size_t>(count));
    if (separator == 0) {
      // No file name holds a NUL byte, so one within the first
      // NamesChunkBytes can only be find -print0's separator.
      if (pending.find('\0') != pending.npos) {
        separator = '\0';
      } else if (ended || pending.size() >= static_cast<std::size_t>(NamesChunkBytes)) {
        separator = '\n';
      } else {
        continue;
      }
    }
    const std::string_view bytes(pending);
    std::size_t start = 0;
    for (std::size_t end = bytes.find(separator); end != bytes.npos;
         end = bytes.find(separator, start)) {
      DeliverName(bytes.substr(start, end - start), separator, onName);
      start = end + 1;
    }
    pending.erase(0, start);
  }
  DeliverName(pending, separator, onName);
  return true;
}

}  // namespace hsum
