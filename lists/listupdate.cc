// listupdate.cc - an update of a sum list.
#include "lists/listupdate.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "console/errors.h"
#include "console/format.h"
#include "lists/hsumlines.h"
#include "lists/listnames.h"
#include "targets/findfiles.h"
#include "targets/paths.h"

namespace hsum {
namespace {

// The lines of a list are written in pieces of about this many bytes.
constexpr std::size_t WriteChunkBytes = 1 << 20;
// Bytes are digested in blocks of this many, so that the cuts between the
// pieces do not matter.
constexpr std::size_t HashBlockBytes = 64 * 1024;

// Reads a stream and digests what it delivers.
class THashingStream : public TStream {
 public:
  THashingStream(TStream& source, TBytesHash& hash) : Source(source), Hash(hash) {}
  std::int64_t Size() override { return Source.Size(); }
  std::int32_t Read(void* buffer, std::int32_t count) override {
    const std::int32_t delivered = Source.Read(buffer, count);
    if (delivered > 0) {
      Hash.Add(
          std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(delivered)));
    }
    return delivered;
  }
  std::uint32_t ReadErrorCode() const override { return Source.ReadErrorCode(); }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    return Source.Seek(offset, origin);
  }

 private:
  TStream& Source;
  TBytesHash& Hash;
};

// The path as the platform compares paths: ASCII letters in one case on
// Windows, as SamePath takes them.
std::wstring ComparedPath(std::wstring path) {
  if constexpr (platform::PathsIgnoreCase) {
    for (wchar_t& c : path) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return path;
}

std::uint32_t Hash32(std::size_t hash) {
  return static_cast<std::uint32_t>(hash ^ (static_cast<std::uint64_t>(hash) >> 32));
}

// True when the list file's encoding holds the text exactly: on Windows the
// ANSI code page may replace characters.
bool ListHoldsExactly(const std::wstring& text) {
  if constexpr (!platform::IsWindows) return true;
  return platform::ListFileText(platform::ListFileBytes(text), false) == text;
}

}  // namespace

void TBytesHash::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(HashBlockBytes - Block.size(), bytes.size());
    Block.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (Block.size() == HashBlockBytes) Mix();
  }
}

void TBytesHash::Mix() {
  Mixed = (Mixed * 0x100000001B3ULL) ^ std::hash<std::string_view>()(Block);
  Bytes += Block.size();
  Block.clear();
}

std::uint64_t TBytesHash::Value() const {
  return (Mixed * 0x100000001B3ULL) ^ std::hash<std::string_view>()(Block);
}

bool TBytesHash::operator==(const TBytesHash& other) const {
  return Length() == other.Length() && Value() == other.Value();
}

TListUpdate::TListUpdate(const std::wstring& listPath, const TPathStore& paths,
                         const TExcludes& excludes, TTimesLookup lookTimes)
    : ListPath(listPath),
      WrittenPath(platform::ResolvedLinkPath(listPath)),
      TempPath(TemporaryPathOf(listPath)),
      ListFolder(FolderPart(listPath)),
      Paths(paths),
      Excludes(excludes),
      LookTimes(std::move(lookTimes)),
      Files(paths.Size()),
      NewList(TempPath) {}

void TListUpdate::ReadAgain(std::size_t index) { Files[index].State = fsReadAgain; }

TUpdateRead TListUpdate::Read(TStream& stream) {
  // The time the list was last written, before anything here writes it.
  platform::TFileTimes listTimes;
  if (LookTimes(ListPath, listTimes)) ListTime = listTimes.Modified;
  List.LinesToRewrite = true;
  List.HsumBatches = true;
  THashingStream hashing(stream, OldBytes);
  ReadCheckListInto(List, hashing, ListChunkBytes, [this](TCheckList& list) {
    TakeBatch(list);
    return true;
  });
  if (List.Status == lsReadFailed) return urReadFailed;
  if (List.Status == lsNotText) return urNotText;
  if (List.ProblemCount > 0) return urForeignLines;
  ListFormat = FormatOf(List);
  FindChangedFiles();
  PlaceOutsideLines();
  KeptCount = std::count_if(Files.begin(), Files.end(),
                            [](const TFile& file) { return file.State == fsOneLine; }) +
              static_cast<std::int64_t>(Outside.Size());
  return urRead;
}

// A selected file that a line names without pairing with it is one that no
// key stands for: the others pair with every line that names them.
bool TListUpdate::IsSelected(const std::wstring& path) {
  if (!KeysBuilt) BuildKeys();
  const std::uint32_t hash = KeyHash(path);
  for (auto at =
           std::lower_bound(Keyless.begin(), Keyless.end(), std::make_pair(hash, std::uint32_t{0}));
       at != Keyless.end() && at->first == hash; ++at) {
    if (SamePath(Paths.Path(at->second), path)) return true;
  }
  return false;
}

// Each file that a line pairs with is looked at once: by the search that
// found it, where that looked up its times, else by a status call here.
void TListUpdate::FindChangedFiles() {
  const std::int64_t now = platform::TimeNow();
  for (std::size_t index = 0; index < Files.size(); ++index) {
    if (Files[index].State != fsOneLine) continue;
    platform::TFileTimes times;
    const std::int64_t found = Paths.LastChanged(index);
    if (found >= 0 && Paths.Kind(index) == fkRegular) {
      times = {found, found, true, 0};
    } else if (!LookTimes(Paths.Path(index), times)) {
      times.IsRegular = false;
    }
    const bool changed = !ListTime || !times.IsRegular || times.Modified > *ListTime ||
                         times.Changed > *ListTime || times.Modified > now || times.Changed > now;
    if (!changed) continue;
    Files[index].State = fsChanged;
    ++ChangedCount;
  }
}

// The kept lines of files outside the run take their places among the
// files' in the run's order: both are sorted together once, each path with
// an origin that says where it came from (0 for a selected file, which come
// in their own order).
void TListUpdate::PlaceOutsideLines() {
  if (Outside.Size() == 0) return;
  TPathStore all;
  for (std::size_t index = 0; index < Files.size(); ++index) all.AddPath(Paths.Path(index), 0);
  for (std::size_t index = 0; index < Outside.Size(); ++index) {
    all.AddPath(Outside.Path(index), static_cast<std::uint32_t>(index + 1));
  }
  all.Sort();
  Places.reserve(all.Size());
  std::uint32_t nextFile = 0;
  for (std::size_t i = 0; i < all.Size(); ++i) {
    const std::uint32_t origin = all.Origin(i);
    Places.push_back(origin == 0 ? TPlace{false, nextFile++} : TPlace{true, origin - 1});
  }
}

// Whether the file that a line of no selected file names is there, not left
// out by -x: below the list's folder and not a selected file after all (an
// hsum line's name field that the keys could not tell apart): then the line
// stays. An hsum line's name field may stand for a name that was cut, so its
// folder is listed, once for the lines of one folder, and any file there of
// that field will do.
bool TListUpdate::IsThere(const TCheckList& list, const TCheckEntry& entry,
                          const std::wstring& path) {
  std::vector<std::wstring> candidates;
  if (list.Format == lfHsum) {
    const std::wstring folder = FolderPart(path);
    if (folder != ListedFolder) {
      ListedFolder = folder;
      ListedFields.clear();
      for (TFolderEntry& file : hsum::ListFolder(folder).Files) {
        ListedFields.emplace_back(ListNameBytes(list, HsumNameFieldOf(file.Name)),
                                  std::move(file.Name));
      }
    }
    const std::string_view field = list.Texts.View(entry.Name);
    for (const auto& [bytes, name] : ListedFields) {
      if (bytes == field) candidates.push_back(folder + name);
    }
  } else if (LineRefused) {
    return true;
  } else if (!path.empty() && FileExists(path)) {
    candidates.push_back(path);
  }
  for (const std::wstring& candidate : candidates) {
    if (Excludes.LeavesOutBelow(candidate, ListFolder)) continue;
    return !IsSelected(candidate);
  }
  return false;
}

bool TListUpdate::TakeFormat(TOutputFormat given) {
  if (given == ListFormat) return true;
  if (List.Format != lfMd5sum || List.EntryCount > 0 || given == ofHsum) return false;
  ListFormat = given;
  return true;
}

// An hsum list names a file by its folder line and its name field, which may
// not tell files apart: such a file is read again, never guessed. Two
// selected files of one key are both read again.
void TListUpdate::BuildKeys() {
  KeysBuilt = true;
  Keys.reserve(Files.size());
  const bool hsum = List.Format == lfHsum;
  // The files that no key stands for: a line may name one of them without
  // pairing with it.
  const auto keyless = [this](const std::wstring& path, std::size_t index) {
    Files[index].State = fsReadAgain;
    Keyless.emplace_back(KeyHash(path), static_cast<std::uint32_t>(index));
  };
  for (std::size_t index = 0; index < Files.size(); ++index) {
    if (Files[index].State == fsReadAgain) {
      keyless(Paths.Path(index), index);
      continue;
    }
    const std::wstring path = Paths.Path(index);
    if (!hsum) {
      Insert(KeyHash(path), index);
      continue;
    }
    const std::string key = HsumKey(path);
    if (key.empty()) {
      keyless(path, index);
      continue;
    }
    const std::uint32_t hash = Hash32(std::hash<std::string>()(key));
    const std::optional<std::size_t> twin =
        Lookup(hash, [&](std::size_t other) { return HsumKey(Paths.Path(other)) == key; });
    if (twin) {
      KeptInOrder = KeptInOrder && Files[*twin].State != fsOneLine;
      Files[*twin].State = fsReadAgain;
      Files[index].State = fsReadAgain;
    } else {
      Insert(hash, index);
    }
  }
  std::sort(Keyless.begin(), Keyless.end());
}

// The folder line's text and the name field that the writer makes of the
// file, in the list's bytes; empty when they may stand for other files too:
// a name cut to fit the column that another file of its folder shares, a
// name or folder with a character shown as "?", a name that ends in a blank,
// which the field loses, or characters that the list's encoding does not
// hold. A file that took the place of another of its field is new to the
// folder, and its status-change time tells it (FindChangedFiles).
std::string TListUpdate::HsumKey(const std::wstring& path) {
  const std::wstring folder = FolderPart(path);
  const std::wstring name = NamePart(path);
  if (name.empty() || name.back() == L' ' || PrintableText(name) != name ||
      PrintableText(folder) != folder || !ListHoldsExactly(name) || !ListHoldsExactly(folder)) {
    return {};
  }
  const bool cut = name.size() > static_cast<std::size_t>(HsumNameWidth);
  const std::wstring field = cut ? HsumNameFieldOf(name) : name;
  if (cut && !HasFieldAlone(folder, field)) return {};
  std::string key = ListNameBytes(List, folder);
  key += '\0';
  key += ListNameBytes(List, field);
  return key;
}

// True when one file of the folder alone has the name field: its folder is
// listed, once for the cut names of one folder.
bool TListUpdate::HasFieldAlone(const std::wstring& folder, const std::wstring& field) {
  if (folder != CutFolder) {
    CutFolder = folder;
    CutFolderFields.clear();
    for (const TFolderEntry& file : hsum::ListFolder(folder).Files) {
      if (file.Name.size() > static_cast<std::size_t>(HsumNameWidth)) {
        CutFolderFields.push_back(HsumNameFieldOf(file.Name));
      }
    }
  }
  return std::count_if(CutFolderFields.begin(), CutFolderFields.end(),
                       [&field](const std::wstring& other) { return SamePath(other, field); }) == 1;
}

std::uint32_t TListUpdate::KeyHash(const std::wstring& path) const {
  if constexpr (!platform::PathsIgnoreCase) return Hash32(std::hash<std::wstring>()(path));
  return Hash32(std::hash<std::wstring>()(ComparedPath(path)));
}

std::optional<std::size_t> TListUpdate::Lookup(
    std::uint32_t hash, const std::function<bool(std::size_t)>& matches) const {
  const auto [first, last] = Keys.equal_range(hash);
  for (auto at = first; at != last; ++at) {
    if (matches(at->second)) return at->second;
  }
  return std::nullopt;
}

void TListUpdate::Insert(std::uint32_t hash, std::size_t index) {
  Keys.emplace(hash, static_cast<std::uint32_t>(index));
}

// An md5sum list's line names the file that a check of the list opens
// (lists/listnames.h). The lines of a list that hsum wrote come in the run's
// order, so the file after the last one found is tried first, and the files'
// keys are made only for a line that names another. path is set to the file
// that the line names, for a line that pairs with none; a name that a check
// refuses is kept as it stands, unlooked at.
std::optional<std::size_t> TListUpdate::FindFile(const TCheckList& list, const TCheckEntry& entry,
                                                 std::wstring& path) {
  std::optional<std::size_t> found;
  const bool hasNext = Cursor < Files.size();
  if (list.Format == lfHsum) {
    const TTextRef folder = list.Folders[static_cast<std::size_t>(entry.Folder)];
    std::string key(list.Texts.View(folder));
    key += '\0';
    key += list.Texts.View(entry.Name);
    if (hasNext) {
      CursorPath = Paths.Path(Cursor);
      if (HsumKey(CursorPath) == key) return Cursor++;
    }
    if (!KeysBuilt) BuildKeys();
    const std::uint32_t hash = Hash32(std::hash<std::string>()(key));
    found = Lookup(hash, [&](std::size_t index) { return HsumKey(Paths.Path(index)) == key; });
    // The folder and the name field: the line's file when no file pairs with it.
    if (!found) path = FolderInStyle(list.Text(folder)) + list.Text(entry.Name);
  } else {
    const std::wstring name = list.Text(entry.Name);
    const std::optional<std::wstring> named = Md5sumNamePath(ListFolder, name);
    LineRefused = !named;
    path = named ? OpenedPath(*named) : WithDelimitersOf(name);
    if (!named || path.empty()) return std::nullopt;
    if (hasNext && Files[Cursor].State != fsReadAgain) {
      CursorPath = Paths.Path(Cursor);
      if (SamePath(CursorPath, path)) return Cursor++;
    }
    if (!KeysBuilt) BuildKeys();
    found =
        Lookup(KeyHash(path), [&](std::size_t index) { return SamePath(Paths.Path(index), path); });
  }
  if (found) {
    Cursor = *found + 1;
    // Out of order: the lines made as they came are not the kept list.
    KeptInOrder = false;
  }
  return found;
}

void TListUpdate::TakeBatch(const TCheckList& list) {
  if (!KeptWriter) {
    KeptWriter.emplace(FormatOf(list), ListPath, HsumNameWidth);
    std::string header;
    KeptWriter->AppendHeader(header);
    KeptBytes.Add(header);
  }
  std::string line;
  std::wstring path;
  for (const TCheckEntry& entry : list.Entries) {
    const std::optional<std::size_t> index = FindFile(list, entry, path);
    if (!index) {
      if (IsThere(list, entry, path)) {
        Outside.AddPath(path);
        OutsideDigests.push_back(entry.Digest);
        // The kept lines are no longer those of the files alone.
        KeptInOrder = false;
      }
      continue;
    }
    TFile& file = Files[*index];
    if (file.State != fsNoLine) {
      // Two lines name the file: which one is right cannot be told.
      KeptInOrder = KeptInOrder && file.State != fsOneLine;
      file.State = fsReadAgain;
      continue;
    }
    file.State = fsOneLine;
    file.Digest = entry.Digest;
    if (!KeptInOrder) continue;
    line.clear();
    KeptWriter->AppendFile(CursorPath, ListDigestHex(entry.Digest), line);
    KeptBytes.Add(line);
  }
}

TOutputFormat TListUpdate::FormatOf(const TCheckList& list) {
  return list.Format == lfHsum ? ofHsum : list.FirstLineTagged ? ofBsd : ofMd5sum;
}

std::vector<std::uint32_t> TListUpdate::FilesToHash() const {
  std::vector<std::uint32_t> indexes;
  for (std::size_t index = 0; index < Files.size(); ++index) {
    if (Files[index].State != fsOneLine) indexes.push_back(static_cast<std::uint32_t>(index));
  }
  return indexes;
}

// The lines of the list in the run's order, each file's path and digest:
// the kept ones, and with withAdded the files added.
void TListUpdate::ForEachLine(
    bool withAdded,
    const std::function<void(const std::wstring& path, const TListDigest& digest)>& onLine) const {
  const auto onFile = [&](std::size_t index) {
    const TFile& file = Files[index];
    if (file.State == fsOneLine || file.State == fsChanged ||
        (withAdded && file.State == fsAdded)) {
      onLine(Paths.Path(index), file.Digest);
    }
  };
  if (Places.empty()) {
    for (std::size_t index = 0; index < Files.size(); ++index) onFile(index);
  }
  for (const TPlace& place : Places) {
    if (place.IsOutside) {
      onLine(Outside.Path(place.Index), OutsideDigests[place.Index]);
    } else {
      onFile(place.Index);
    }
  }
}

void TListUpdate::Render(bool withAdded, TListLineWriter& writer, const TChunkSink& sink) const {
  std::string chunk;
  writer.AppendHeader(chunk);
  ForEachLine(withAdded, [&](const std::wstring& path, const TListDigest& digest) {
    writer.AppendFile(path, ListDigestHex(digest), chunk);
    if (chunk.size() >= WriteChunkBytes) {
      sink(chunk);
      chunk.clear();
    }
  });
  sink(chunk);
}

TFieldClashes TListUpdate::Clashes() const {
  TFieldClashes clashes;
  if (ListFormat == ofHsum && ListWritten) {
    ForEachLine(true,
                [&clashes](const std::wstring& path, const TListDigest&) { clashes.Add(path); });
  }
  return clashes;
}

void TListUpdate::SaveKept() {
  for (std::size_t index = Files.size(); index-- > 0;) {
    if (Files[index].State == fsOneLine || Files[index].State == fsChanged) {
      LastKept = index;
      break;
    }
  }
  // A list that loses a line differs for sure; one that keeps them all may
  // still hold them in other bytes or another order.
  if (Dropped() == 0) {
    // The kept lines were made while the list was read, unless they came out
    // of the run's order.
    if (!KeptWriter || !KeptInOrder || FormatOf(List) != ListFormat) {
      KeptWriter.emplace(ListFormat, ListPath, HsumNameWidth);
      KeptBytes = TBytesHash();
      Render(false, *KeptWriter, [this](std::string_view bytes) { KeptBytes.Add(bytes); });
    }
    KeptAsBefore = KeptBytes == OldBytes;
  }
  // The new list is begun now when it will differ, so that a list that
  // cannot be written is known before any file is hashed; a file read again
  // may still leave the list as it was.
  const bool adds = std::any_of(Files.begin(), Files.end(), [](const TFile& file) {
    return file.State == fsNoLine || file.State == fsReadAgain;
  });
  if (!KeptAsBefore || adds) WriteNewList(false);
}

// The new list goes to the temporary file, which takes the list's name when
// the update is done: until then the list is the one before, also when a
// write fails or the update is killed.
void TListUpdate::WriteNewList(bool withAdded) {
  Appender.emplace(ListFormat, ListPath, HsumNameWidth);
  try {
    NewList.Write([&](const TListFile::TChunkSink& sink) { Render(withAdded, *Appender, sink); });
  } catch (const EHsumError&) {
    NewList.Discard();
    throw;
  }
}

void TListUpdate::Add(std::size_t index, const std::wstring& digestHex) {
  TFile& file = Files[index];
  TListDigest digest{};
  ParseListDigest(std::string(digestHex.begin(), digestHex.end()), digest);
  if (file.State == fsChanged) {
    // Its line stands in the list already: a new digest is written with
    // the whole list at the end.
    file.State = fsOneLine;
    LineChanged = LineChanged || digest != file.Digest;
    file.Digest = digest;
    return;
  }
  file.State = fsAdded;
  file.Digest = digest;
  ++AddedCount;
  // Lines of files outside the run may stand after it.
  if ((LastKept && index < *LastKept) || !Places.empty()) OutOfOrder = true;
  std::string bytes;
  Appender->AppendFile(Paths.Path(index), digestHex, bytes);
  bool appended = false;
  try {
    appended = NewList.Append(bytes);
  } catch (const EHsumError&) {
    NewList.Discard();
    throw;
  }
  // A file that someone else wrote to is written whole again.
  if (!appended) WriteNewList(true);
}

void TListUpdate::Finish() {
  if (KeptAsBefore && AddedCount == 0 && !LineChanged) {
    // Nothing to change: the list stays as it is, unwritten.
    if (NewList.IsOpen()) NewList.Discard();
    return;
  }
  if (OutOfOrder || LineChanged || !NewList.IsOpen()) WriteNewList(true);
  std::uint32_t errorCode = 0;
  try {
    NewList.Close();
  } catch (const EHsumError&) {
    NewList.Discard();
    throw;
  }
  if (!platform::ReplaceFileByName(TempPath, WrittenPath, errorCode)) {
    NewList.Discard();
    throw EFCreateError(L"Cannot create file \"" + WrittenPath + L"\". " + SystemReason(errorCode));
  }
  ListWritten = true;
}

}  // namespace hsum
