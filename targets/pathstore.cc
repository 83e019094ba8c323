// pathstore.cc - the path store: its encoding of texts as bytes, and its two
// ways to sort.
#include "targets/pathstore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// A code unit's value, whatever the signedness of wchar_t.
std::uint64_t UnitValue(wchar_t c) { return static_cast<std::make_unsigned_t<wchar_t>>(c); }

// Each code unit on its own, whatever its value (a lone surrogate too), in
// UTF-8's form for a value of its size, the forms extended to seven bytes
// and 36 bits: an ASCII character costs one byte, and every wchar_t text
// comes back exactly.
void AppendEncoded(std::wstring_view text, std::string& bytes) {
  // Most names are ASCII, whose units go over as they are, all at once.
  std::size_t ascii = 0;
  while (ascii < text.size() && UnitValue(text[ascii]) < 0x80) ++ascii;
  const std::size_t start = bytes.size();
  bytes.resize(start + ascii);
  for (std::size_t i = 0; i < ascii; ++i) bytes[start + i] = static_cast<char>(text[i]);
  for (const wchar_t c : text.substr(ascii)) {
    const std::uint64_t value = UnitValue(c);
    if (value < 0x80) {
      bytes += static_cast<char>(value);
      continue;
    }
    // The bytes after the first carry six bits each; the first, 6 - extra.
    int extra = 1;
    while (extra < 6 && value >= std::uint64_t{1} << (5 * extra + 6)) ++extra;
    bytes += static_cast<char>(((0xFF00 >> (extra + 1)) & 0xFF) | (value >> (6 * extra)));
    for (int shift = 6 * (extra - 1); shift >= 0; shift -= 6) {
      bytes += static_cast<char>(0x80 | ((value >> shift) & 0x3F));
    }
  }
}

// The characters of AppendEncoded's bytes, one at a time.
class TCharReader {
 public:
  explicit TCharReader(std::string_view bytes)
      : Next(bytes.data()), End(bytes.data() + bytes.size()) {}

  bool AtEnd() const { return Next == End; }

  wchar_t Read() {
    const auto first = static_cast<std::uint8_t>(*Next++);
    if (first < 0x80) return static_cast<wchar_t>(first);
    const int ones = std::countl_one(first);
    std::uint64_t value = first & (0x7F >> ones);
    for (int extra = ones - 1; extra > 0; --extra) {
      value = value << 6 | (static_cast<std::uint8_t>(*Next++) & 0x3F);
    }
    return static_cast<wchar_t>(value);
  }

 private:
  const char* Next;
  const char* End;
};

// The characters of a folder and then of a name.
class TPathReader {
 public:
  TPathReader(std::string_view folder, std::string_view name) : Folder(folder), Name(name) {}

  bool AtEnd() const { return Folder.AtEnd() && Name.AtEnd(); }
  wchar_t Read() { return Folder.AtEnd() ? Name.Read() : Folder.Read(); }

 private:
  TCharReader Folder;
  TCharReader Name;
};

// Compares two texts as read, each character through key, in code-unit
// order; a text that ends first comes first.
template <typename TReader, typename TKey>
int CompareChars(TReader a, TReader b, const TKey& key) {
  while (!a.AtEnd() && !b.AtEnd()) {
    const wchar_t keyA = key(a.Read());
    const wchar_t keyB = key(b.Read());
    if (keyA != keyB) return keyA < keyB ? -1 : 1;
  }
  return a.AtEnd() ? (b.AtEnd() ? 0 : -1) : 1;
}

// platform::CollationKeyChar, the ASCII characters looked up in a table.
class TKeyChars {
 public:
  TKeyChars() {
    for (std::size_t c = 0; c < Ascii.size(); ++c) {
      Ascii[c] = platform::CollationKeyChar(static_cast<wchar_t>(c));
    }
  }

  wchar_t operator()(wchar_t c) const {
    const std::uint64_t value = UnitValue(c);
    return value < Ascii.size() ? Ascii[value] : platform::CollationKeyChar(c);
  }

 private:
  std::array<wchar_t, 128> Ascii;
};

wchar_t SameChar(wchar_t c) { return c; }

// Both orders end the same way: paths whose keys compare equal come in
// code-unit order, and equal paths in the order in which they were added.
// A later entry's name lies further on in the pool; of entries that share a
// place there all but the last have empty names, and a later one of two
// with empty names has a later folder, or is the same path of the same
// folder and origin.
template <typename TEntry>
bool AddedEarlier(const TEntry& a, const TEntry& b) {
  return std::tie(a.NameOffset, a.NameLength, a.Folder) <
         std::tie(b.NameOffset, b.NameLength, b.Folder);
}

}  // namespace

TPathOrder UserPathOrder() { return platform::CollatesByCodePoint() ? poCodePoint : poCollation; }

// Compares collation keys a character at a time, never building them. Every
// folder gets its key's rank among the folders' keys, and the end of the
// ranks of keys that begin with its key: two paths whose folders' keys do not
// begin one with the other differ within the folders, as their ranks do.
class TPathStore::TCodePointOrder {
 public:
  explicit TCodePointOrder(const TPathStore& store) : Store(store) { RankFolders(); }

  bool Less(const TEntry& a, const TEntry& b) const {
    if (a.Folder != b.Folder) {
      const TRank& rankA = Ranks[a.Folder];
      const TRank& rankB = Ranks[b.Folder];
      if (!BeginsWith(rankA, rankB) && !BeginsWith(rankB, rankA)) return rankA.Rank < rankB.Rank;
    }
    if (const int byKey = Compare(a, b, Key); byKey != 0) return byKey < 0;
    if (const int byUnit = Compare(a, b, SameChar); byUnit != 0) return byUnit < 0;
    return AddedEarlier(a, b);
  }

 private:
  struct TRank {
    std::uint32_t Rank = 0;
    // One past the highest rank of a key that begins with this one.
    std::uint32_t PrefixEnd = 0;
  };

  // True when the key of outer's folder begins the key of inner's.
  static bool BeginsWith(const TRank& inner, const TRank& outer) {
    return outer.Rank <= inner.Rank && inner.Rank < outer.PrefixEnd;
  }

  // Paths of one folder differ in their names alone.
  template <typename TKey>
  int Compare(const TEntry& a, const TEntry& b, const TKey& key) const {
    if (a.Folder == b.Folder) {
      return CompareChars(TCharReader(Store.NameBytes(a)), TCharReader(Store.NameBytes(b)), key);
    }
    return CompareChars(TPathReader(Store.FolderBytes(a), Store.NameBytes(a)),
                        TPathReader(Store.FolderBytes(b), Store.NameBytes(b)), key);
  }

  std::wstring FolderKey(std::uint32_t folder) const {
    std::wstring key;
    for (TCharReader reader(Store.Texts.View(Store.Folders[folder].Text)); !reader.AtEnd();) {
      key += Key(reader.Read());
    }
    return key;
  }

  // Equal keys share a rank. The keys that begin with a key follow it
  // directly in sorted order, so one pass finds where they end, keeping the
  // keys that still begin the current one.
  void RankFolders() {
    const std::vector<TFolder>& folders = Store.Folders;
    std::vector<std::uint32_t> sorted(folders.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [this, &folders](std::uint32_t a, std::uint32_t b) {
      return CompareChars(TCharReader(Store.Texts.View(folders[a].Text)),
                          TCharReader(Store.Texts.View(folders[b].Text)), Key) < 0;
    });
    Ranks.resize(folders.size());
    std::vector<std::uint32_t> prefixEnds;
    std::vector<std::pair<std::wstring, std::uint32_t>> open;
    for (const std::uint32_t folder : sorted) {
      std::wstring key = FolderKey(folder);
      if (open.empty() || key != open.back().first) {
        const auto rank = static_cast<std::uint32_t>(prefixEnds.size());
        prefixEnds.push_back(0);
        while (!open.empty() && !key.starts_with(open.back().first)) {
          prefixEnds[open.back().second] = rank;
          open.pop_back();
        }
        open.emplace_back(std::move(key), rank);
      }
      Ranks[folder].Rank = static_cast<std::uint32_t>(prefixEnds.size() - 1);
    }
    for (const auto& [key, rank] : open)
      prefixEnds[rank] = static_cast<std::uint32_t>(prefixEnds.size());
    for (TRank& rank : Ranks) rank.PrefixEnd = prefixEnds[rank.Rank];
  }

  const TPathStore& Store;
  const TKeyChars Key;
  // By folder index.
  std::vector<TRank> Ranks;
};

// Builds both paths' whole keys for the user's collation. A sort compares one
// path with many (its pivot), so the last key of each side is kept, and the
// key of its folder.
class TPathStore::TCollationOrder {
 public:
  explicit TCollationOrder(const TPathStore& store) : Store(store) {}

  bool Less(const TEntry& a, const TEntry& b) {
    const int byKey = platform::CompareCollationKeys(KeyOf(a, First), KeyOf(b, Second));
    if (byKey != 0) return byKey < 0;
    const int byUnit =
        CompareChars(TPathReader(Store.FolderBytes(a), Store.NameBytes(a)),
                     TPathReader(Store.FolderBytes(b), Store.NameBytes(b)), SameChar);
    if (byUnit != 0) return byUnit < 0;
    return AddedEarlier(a, b);
  }

 private:
  struct TKeyBuffer {
    std::optional<std::uint32_t> Folder;
    std::size_t FolderLength = 0;
    std::optional<TEntry> Entry;
    std::wstring Key;
  };

  void AppendKey(std::string_view bytes, std::wstring& key) const {
    for (TCharReader reader(bytes); !reader.AtEnd();) key += KeyChar(reader.Read());
  }

  const std::wstring& KeyOf(const TEntry& entry, TKeyBuffer& buffer) const {
    if (buffer.Entry == entry) return buffer.Key;
    if (buffer.Folder != entry.Folder) {
      buffer.Key.clear();
      AppendKey(Store.FolderBytes(entry), buffer.Key);
      buffer.Folder = entry.Folder;
      buffer.FolderLength = buffer.Key.size();
    }
    buffer.Key.resize(buffer.FolderLength);
    AppendKey(Store.NameBytes(entry), buffer.Key);
    buffer.Entry = entry;
    return buffer.Key;
  }

  const TPathStore& Store;
  const TKeyChars KeyChar;
  TKeyBuffer First;
  TKeyBuffer Second;
};

std::size_t TPathStore::Add(std::wstring_view folder, std::wstring_view name,
                            std::uint32_t origin) {
  if (Folders.empty() || Folders.back().Origin != origin || LastFolder != folder) {
    Encoded.clear();
    AppendEncoded(folder, Encoded);
    Folders.push_back({Texts.Add(Encoded), origin});
    LastFolder = folder;
  }
  Encoded.clear();
  AppendEncoded(name, Encoded);
  const TTextRef text = Texts.Add(Encoded);
  Entries.push_back({text.Offset, text.Length, static_cast<std::uint32_t>(Folders.size() - 1)});
  return Entries.size() - 1;
}

std::size_t TPathStore::AddPath(const std::wstring& path, std::uint32_t origin) {
  const std::size_t nameStart = NameStart(path);
  const std::wstring_view whole = path;
  return Add(whole.substr(0, nameStart), whole.substr(nameStart), origin);
}

std::wstring TPathStore::Path(std::size_t index) const { return PathOf(Entries[index]); }

std::uint32_t TPathStore::Origin(std::size_t index) const {
  return Folders[Entries[index].Folder].Origin;
}

void TPathStore::Sort(TPathOrder order) {
  if (order == poCodePoint) {
    const TCodePointOrder byCodePoint(*this);
    std::sort(Entries.begin(), Entries.end(),
              [&byCodePoint](const TEntry& a, const TEntry& b) { return byCodePoint.Less(a, b); });
  } else {
    TCollationOrder byCollation(*this);
    std::sort(Entries.begin(), Entries.end(),
              [&byCollation](const TEntry& a, const TEntry& b) { return byCollation.Less(a, b); });
  }
}

void TPathStore::DropRepeatedPaths() {
  if (Entries.empty()) return;
  std::size_t kept = 0;
  std::wstring last = PathOf(Entries[0]);
  for (std::size_t i = 1; i < Entries.size(); ++i) {
    std::wstring path = PathOf(Entries[i]);
    if (SamePath(last, path)) continue;
    Entries[++kept] = Entries[i];
    last = std::move(path);
  }
  Entries.resize(kept + 1);
}

void TPathStore::MoveToFront(std::size_t index) {
  const auto entry = Entries.begin() + static_cast<std::ptrdiff_t>(index);
  std::rotate(Entries.begin(), entry, entry + 1);
}

void TPathStore::RemoveIf(const std::function<bool(const std::wstring& path)>& unwanted) {
  std::erase_if(Entries,
                [this, &unwanted](const TEntry& entry) { return unwanted(PathOf(entry)); });
}

std::string_view TPathStore::FolderBytes(const TEntry& entry) const {
  return Texts.View(Folders[entry.Folder].Text);
}

std::string_view TPathStore::NameBytes(const TEntry& entry) const {
  return Texts.View({entry.NameOffset, entry.NameLength});
}

std::wstring TPathStore::PathOf(const TEntry& entry) const {
  // A character takes at least one byte: the path never grows past this.
  std::wstring path;
  path.reserve(FolderBytes(entry).size() + NameBytes(entry).size());
  for (TPathReader reader(FolderBytes(entry), NameBytes(entry)); !reader.AtEnd();) {
    path += reader.Read();
  }
  return path;
}

}  // namespace hsum
