// pathstore.cc - the path store: its encoding of texts as bytes, and its two
// ways to sort.
#include "targets/pathstore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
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

// The length of the bytes that both encoded texts begin with, cut back to
// the start of a character: the texts' characters up to there are the same.
// A character's first byte tells its length, so a cut inside a character of
// one text is inside the same character of the other.
std::size_t SameStart(std::string_view a, std::string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  auto same = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(most), b.begin()).first -
      a.begin());
  // A byte 10xxxxxx goes on a character that began before it.
  while (same > 0 && same < a.size() && (static_cast<std::uint8_t>(a[same]) & 0xC0) == 0x80) {
    --same;
  }
  return same;
}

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

// Runs job(0) to job(count - 1) side by side, job(count - 1) on the calling
// thread, and returns when all are done. A job whose thread cannot be
// started runs on the calling thread.
void RunSideBySide(std::size_t count, const std::function<void(std::size_t)>& job) {
  std::vector<std::thread> helpers;
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    try {
      helpers.emplace_back(job, i);
    } catch (const std::system_error&) {
      left.push_back(i);
    }
  }
  job(count - 1);
  for (const std::size_t i : left) job(i);
  for (std::thread& helper : helpers) helper.join();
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

  // Paths of one folder differ in their names alone. Bytes that both texts
  // begin with hold the same characters, so the comparison starts after
  // them: most paths share a long root, and names of one folder a prefix.
  template <typename TKey>
  int Compare(const TEntry& a, const TEntry& b, const TKey& key) const {
    if (a.Folder == b.Folder) {
      const std::string_view nameA = Store.NameBytes(a);
      const std::string_view nameB = Store.NameBytes(b);
      const std::size_t same = SameStart(nameA, nameB);
      return CompareChars(TCharReader(nameA.substr(same)), TCharReader(nameB.substr(same)), key);
    }
    const std::string_view folderA = Store.FolderBytes(a);
    const std::string_view folderB = Store.FolderBytes(b);
    const std::size_t same = SameStart(folderA, folderB);
    return CompareChars(TPathReader(folderA.substr(same), Store.NameBytes(a)),
                        TPathReader(folderB.substr(same), Store.NameBytes(b)), key);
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

TFoundKind FoundKindOf(std::uint32_t attributes) {
  if ((attributes & platform::aDevice) == 0) return fkRegular;
  // A link's word does not tell a link to a device from one to nothing.
  return (attributes & platform::aReparsePoint) != 0 ? fkUnknown : fkSpecial;
}

std::size_t TPathStore::Add(std::wstring_view folder, std::wstring_view name, std::uint32_t origin,
                            std::int64_t size, TFoundKind kind, std::int64_t lastChanged) {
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
  if (size >= 0) {
    KnownBytesTotal += size;
    Sizes.emplace_back(text.Offset, size);
    BigFiles = BigFiles || size >= BigFileBytes;
  }
  if (lastChanged >= 0) LastChanges.emplace_back(text.Offset, lastChanged);
  if (kind != fkRegular) OtherKinds.emplace_back(text.Offset, kind);
  return Entries.size() - 1;
}

namespace {

// The value kept with offset in pairs, sorted by offset; fallback when none is.
template <typename TValue>
TValue KeptFor(const std::vector<std::pair<std::uint64_t, TValue>>& pairs, std::uint64_t offset,
               TValue fallback) {
  const auto found = std::lower_bound(pairs.begin(), pairs.end(), offset,
                                      [](const std::pair<std::uint64_t, TValue>& kept,
                                         std::uint64_t at) { return kept.first < at; });
  return found != pairs.end() && found->first == offset ? found->second : fallback;
}

}  // namespace

std::int64_t TPathStore::FileSize(std::size_t index) const {
  return KeptFor(Sizes, Entries[index].NameOffset, std::int64_t{-1});
}

std::int64_t TPathStore::BigFileSize(std::size_t index) const {
  if (!BigFiles) return -1;
  const std::int64_t size = FileSize(index);
  return size >= BigFileBytes ? size : -1;
}

std::int64_t TPathStore::LastChanged(std::size_t index) const {
  return KeptFor(LastChanges, Entries[index].NameOffset, std::int64_t{-1});
}

TFoundKind TPathStore::Kind(std::size_t index) const {
  if (OtherKinds.empty()) return fkRegular;
  return KeptFor(OtherKinds, Entries[index].NameOffset, fkRegular);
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

template <typename TLess>
void TPathStore::SortEntries(const std::function<TLess()>& makeLess, int threads) {
  const auto sortRange = [this, &makeLess](std::size_t begin, std::size_t end) {
    TLess less = makeLess();
    std::sort(Entries.begin() + static_cast<std::ptrdiff_t>(begin),
              Entries.begin() + static_cast<std::ptrdiff_t>(end),
              [&less](const TEntry& a, const TEntry& b) { return less.Less(a, b); });
  };
  // A share is worth a thread from a few thousand paths on.
  constexpr std::size_t LeastShare = 4096;
  const std::size_t shares = std::clamp<std::size_t>(
      Entries.size() / LeastShare, 1, static_cast<std::size_t>(std::max(threads, 1)));
  if (shares < 2) {
    sortRange(0, Entries.size());
    return;
  }
  // Share i is [bounds[i], bounds[i + 1]); the calling thread sorts the last.
  std::vector<std::size_t> bounds(shares + 1);
  for (std::size_t i = 0; i <= shares; ++i) bounds[i] = Entries.size() * i / shares;
  RunSideBySide(shares, [&](std::size_t i) { sortRange(bounds[i], bounds[i + 1]); });
  // Neighbouring shares merge in rounds, each round's merges side by side;
  // the merge is stable, so equal entries keep the order of their shares.
  for (std::size_t width = 1; width < shares; width *= 2) {
    const std::size_t merges = (shares + 2 * width - 1) / (2 * width);
    RunSideBySide(merges, [&](std::size_t m) {
      const std::size_t first = 2 * width * m;
      const std::size_t middle = std::min(first + width, shares);
      const std::size_t last = std::min(first + 2 * width, shares);
      if (middle == last) return;
      TLess less = makeLess();
      std::inplace_merge(Entries.begin() + static_cast<std::ptrdiff_t>(bounds[first]),
                         Entries.begin() + static_cast<std::ptrdiff_t>(bounds[middle]),
                         Entries.begin() + static_cast<std::ptrdiff_t>(bounds[last]),
                         [&less](const TEntry& a, const TEntry& b) { return less.Less(a, b); });
    });
  }
}

void TPathStore::Sort(TPathOrder order, int threads) {
  if (order == poCodePoint) {
    // Its ranks are made once and only read by every thread.
    const TCodePointOrder byCodePoint(*this);
    struct TShared {
      const TCodePointOrder* Order;
      bool Less(const TEntry& a, const TEntry& b) const { return Order->Less(a, b); }
    };
    SortEntries<TShared>([&byCodePoint] { return TShared{&byCodePoint}; }, threads);
  } else {
    // Each thread keeps its own last keys.
    SortEntries<TCollationOrder>([this] { return TCollationOrder(*this); }, threads);
  }
}

bool TPathStore::SamePathAs(const TEntry& a, const TEntry& b) const {
  const std::string_view folderA = FolderBytes(a);
  const std::string_view folderB = FolderBytes(b);
  const std::string_view nameA = NameBytes(a);
  const std::string_view nameB = NameBytes(b);
  if (folderA.size() + nameA.size() != folderB.size() + nameB.size()) return false;
  // A character other than ASCII takes only bytes from 0x80 on, so the
  // bytes compare as the characters do, ASCII letters folded where the
  // paths ignore letter case.
  const auto byteAt = [](std::string_view folder, std::string_view name, std::size_t i) {
    const char c = i < folder.size() ? folder[i] : name[i - folder.size()];
    return platform::PathsIgnoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const std::size_t length = folderA.size() + nameA.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (byteAt(folderA, nameA, i) != byteAt(folderB, nameB, i)) return false;
  }
  return true;
}

void TPathStore::DropRepeatedPaths() {
  if (Entries.empty()) return;
  std::size_t kept = 0;
  for (std::size_t i = 1; i < Entries.size(); ++i) {
    if (SamePathAs(Entries[kept], Entries[i])) continue;
    Entries[++kept] = Entries[i];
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
