// pathstore_test.cc - the path store: texts back exactly as added, the order
// of whole paths, and one path where several name the same file.
#include "targets/pathstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <locale>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "targets/paths.h"

namespace hsum {
namespace {

using TTexts = std::vector<std::wstring>;

// Readable code units for a failure message.
std::string Units(const std::wstring& text) {
  std::string shown;
  for (const wchar_t c : text) {
    const auto value = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(c));
    shown += value >= 0x20 && value < 0x7F ? std::string(1, static_cast<char>(value))
                                           : "<" + std::to_string(value) + ">";
  }
  return shown;
}

TTexts Paths(const TPathStore& store) {
  TTexts paths;
  for (std::size_t i = 0; i < store.Size(); ++i) paths.push_back(store.Path(i));
  return paths;
}

const wchar_t Delimiter = platform::PathDelimiter;

// Names with every kind of code unit the platforms' names bring: ASCII and
// control characters, two- and three-byte characters, a character beyond
// the BMP (a surrogate pair on Windows), lone surrogates (on POSIX the
// characters that stand for undecodable bytes), and the extremes of wchar_t.
TTexts OddNames() {
  TTexts names = {L"plain.txt",
                  L"",
                  L"with blank ",
                  std::wstring(L"nul\0inside", 10),
                  L"\x01\x1F\x7F\x80",
                  L"\u00e4\u00df\u07ff\u0800",
                  L"\u65e5\u672c\ufffd\uffff",
                  L"\U0001F600 smile",
                  std::wstring(1, static_cast<wchar_t>(0xD800)) + L"lone",
                  std::wstring(1, static_cast<wchar_t>(0xDCFF)) + static_cast<wchar_t>(0xDC80)};
  if constexpr (sizeof(wchar_t) == 4) {
    for (const std::uint32_t value : {0x10FFFFu, 0x110000u, 0x1FFFFFu, 0x200000u, 0x3FFFFFFu,
                                      0x4000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      names.push_back(L"x" + std::wstring(1, static_cast<wchar_t>(value)) + L"y");
    }
  }
  return names;
}

TEST(PathStoreTest, GivesBackEveryPathExactlyWithItsOrigin) {
  TPathStore store;
  TTexts expected;
  std::vector<std::uint32_t> origins;
  const TTexts names = OddNames();
  const TTexts folders = {L"", std::wstring(L"odd") + Delimiter, names[5] + Delimiter};
  std::uint32_t origin = 0;
  for (const std::wstring& folder : folders) {
    for (const std::wstring& name : names) {
      EXPECT_EQ(store.Add(folder, name, origin), expected.size());
      expected.push_back(folder + name);
      origins.push_back(origin);
    }
    ++origin;
  }
  for (const std::wstring& name : names) {
    const std::wstring path = folders[2] + name + Delimiter + name;
    EXPECT_EQ(store.AddPath(path, 7), expected.size());
    expected.push_back(path);
    origins.push_back(7);
  }
  ASSERT_EQ(store.Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(store.Path(i), expected[i]) << Units(expected[i]);
    EXPECT_EQ(store.Origin(i), origins[i]) << Units(expected[i]);
  }
}

// The order by its definition over whole paths: collation keys compared by
// the user's collation, then code units, then the order as added.
std::vector<std::size_t> WholePathOrder(const TTexts& paths) {
  const auto key = [](const std::wstring& text) {
    std::wstring k;
    for (const wchar_t c : text) k += platform::CollationKeyChar(c);
    return k;
  };
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int byKey = platform::CompareCollationKeys(key(paths[a]), key(paths[b]));
    return byKey != 0 ? byKey < 0 : paths[a] < paths[b];
  });
  return order;
}

// A tree whose folders begin one another, differ in letter case only, and
// hold names that sort before and after the delimiter; some paths come
// twice, from other origins, and the paths come in no particular order.
TTexts TreePaths() {
  const std::wstring d(1, Delimiter);
  const TTexts folders = {d + L"t" + d,
                          d + L"t" + d + L"a" + d,
                          d + L"t" + d + L"A" + d,
                          d + L"t" + d + L"a" + d + L"b" + d,
                          d + L"t" + d + L"a-b" + d,
                          d + L"t" + d + L"a b" + d,
                          d + L"t" + d + L"ab" + d,
                          d + L"t" + d + L"\u00c4" + d,
                          d + L"t" + d + L"\u00e4" + d + L"z" + d,
                          d + L"T" + d};
  const TTexts names = {L"a",   L"A",   L"b",       L"B.txt", L"a!",      L"a-b",
                        L"a0",  L"ab",  L"\u00e4x", L"Zz",    L"\u00c4x", L"b" + d + L"x",
                        L"a.b", L"a b", L"~"};
  TTexts paths;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    for (std::size_t n = 0; n < names.size(); ++n) {
      if ((f * 7 + n * 3) % 5 != 0) paths.push_back(folders[f] + names[n]);
    }
  }
  // Shuffled the same way on every run, with some paths again.
  for (std::size_t i = 0; i < paths.size(); ++i)
    std::swap(paths[i], paths[(i * 37 + 11) % paths.size()]);
  const std::size_t count = paths.size();
  for (std::size_t i = 0; i < count; i += 9) paths.push_back(paths[i]);
  return paths;
}

TEST(PathStoreTest, SortsAsTheWholePathsSortWithEitherComparison) {
  const TTexts paths = TreePaths();
  const std::vector<std::size_t> expected = WholePathOrder(paths);
  std::vector<TPathOrder> orders = {poCollation};
  // The piecewise comparison is right only under a code-point collation.
  if (platform::CollatesByCodePoint()) orders.push_back(poCodePoint);
  EXPECT_EQ(UserPathOrder(), orders.back());
  for (const TPathOrder order : orders) {
    TPathStore store;
    // The origin tells which of two equal paths came first.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      store.AddPath(paths[i], static_cast<std::uint32_t>(i));
    }
    store.Sort(order);
    ASSERT_EQ(store.Size(), paths.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(store.Origin(i), expected[i])
          << "order " << order << ", place " << i << ": " << Units(paths[expected[i]])
          << " expected, " << Units(store.Path(i)) << " found";
    }
  }
}

// Shares of the paths sorted on threads and merged come in the order of one
// thread's sort, equal paths included, whatever the number of threads and
// whichever share a path falls in.
TEST(PathStoreTest, SortsOnThreadsAsOnOne) {
  const TTexts tree = TreePaths();
  TTexts paths;
  for (std::size_t copy = 0; paths.size() < 30000; ++copy) {
    for (const std::wstring& path : tree) {
      paths.push_back(L"t" + std::to_wstring(copy % 7) + L"/" + path);
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i)
    std::swap(paths[i], paths[(i * 7919 + 13) % paths.size()]);
  std::vector<TPathOrder> orders = {poCollation};
  if (platform::CollatesByCodePoint()) orders.push_back(poCodePoint);
  for (const TPathOrder order : orders) {
    std::vector<std::uint32_t> oneThread;
    for (const int threads : {1, 2, 3, 8}) {
      TPathStore store;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        store.AddPath(paths[i], static_cast<std::uint32_t>(i));
      }
      store.Sort(order, threads);
      std::vector<std::uint32_t> origins;
      for (std::size_t i = 0; i < store.Size(); ++i) origins.push_back(store.Origin(i));
      if (threads == 1) {
        oneThread = origins;
      } else {
        EXPECT_EQ(origins, oneThread) << "order " << order << ", " << threads << " threads";
      }
    }
  }
}

TEST(PathStoreTest, SortIgnoresCaseAndOrdersEqualKeysByCodeUnits) {
  std::vector<std::pair<TTexts, TTexts>> cases = {
      {{}, {}},
      {{L"only"}, {L"only"}},
      {{L"b", L"a", L"C"}, {L"a", L"b", L"C"}},
      {{L"e0.bin", L"E64.bin", L"d 63.bin", L"B55.bin"},
       {L"B55.bin", L"d 63.bin", L"e0.bin", L"E64.bin"}},
      // Equal without regard to case: the upper-case code unit comes first.
      {{L"abc", L"ABC", L"aBc"}, {L"ABC", L"aBc", L"abc"}},
      {{L"x\\sub\\h.bin", L"x\\B.bin", L"x\\sub\\Deep\\i.bin"},
       {L"x\\B.bin", L"x\\sub\\Deep\\i.bin", L"x\\sub\\h.bin"}},
      {{L"x/sub/h.bin", L"x/B.bin", L"x/sub/Deep/i.bin"},
       {L"x/B.bin", L"x/sub/Deep/i.bin", L"x/sub/h.bin"}},
  };
  // The user's locale places a letter with a diaeresis: Windows beside its
  // base letter.
  if constexpr (platform::IsWindows) {
    cases.push_back({{L"\u00dcber", L"zebra", L"apple"}, {L"apple", L"\u00dcber", L"zebra"}});
  }
  for (const auto& [input, expected] : cases) {
    TPathStore store;
    for (const std::wstring& path : input) store.AddPath(path);
    store.Sort();
    EXPECT_EQ(Paths(store), expected);
  }
}

// The process's collation and character classes set to a named locale while
// it lives, and the previous ones again after. Empty Name when the system
// lacks the locale.
class TProcessLocale {
 public:
  explicit TProcessLocale(const char* name)
      : Collate(std::setlocale(LC_COLLATE, nullptr)), Ctype(std::setlocale(LC_CTYPE, nullptr)) {
    if (std::setlocale(LC_COLLATE, name) == nullptr) return;
    if (std::setlocale(LC_CTYPE, name) == nullptr) {
      std::setlocale(LC_COLLATE, Collate.c_str());
      return;
    }
    Name = name;
  }
  ~TProcessLocale() {
    std::setlocale(LC_COLLATE, Collate.c_str());
    std::setlocale(LC_CTYPE, Ctype.c_str());
  }
  TProcessLocale(const TProcessLocale&) = delete;
  TProcessLocale& operator=(const TProcessLocale&) = delete;

  std::string Name;

 private:
  const std::string Collate;
  const std::string Ctype;
};

// A path, and the origin it was added with, as the sort gives it back.
using TPlaced = std::pair<std::wstring, std::uint32_t>;

// The promised order worked out by the C++ library's own facets of the named
// locale rather than the C functions the store goes through: the paths in
// lower case compared by the locale's collation, then the paths by their
// code units, then as added.
std::vector<TPlaced> LocaleOrder(const std::vector<TPlaced>& added, const std::locale& locale) {
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
  const auto& collate = std::use_facet<std::collate<wchar_t>>(locale);
  std::vector<std::wstring> keys;
  for (const auto& [path, origin] : added) {
    std::wstring key = path;
    ctype.tolower(key.data(), key.data() + key.size());
    keys.push_back(std::move(key));
  }
  std::vector<std::size_t> order(added.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int byKey = collate.compare(keys[a].data(), keys[a].data() + keys[a].size(),
                                      keys[b].data(), keys[b].data() + keys[b].size());
    return byKey != 0 ? byKey < 0 : added[a].first < added[b].first;
  });
  std::vector<TPlaced> sorted;
  for (const std::size_t i : order) sorted.push_back(added[i]);
  return sorted;
}

// Thousands of names in one folder, which the sort compares under the one key
// of their folder that it builds once: names that differ in letter case,
// accents, punctuation that a collation passes over, digits and blanks, some
// twice. A second folder's files come between, and then more of the first
// folder's, which is added again.
std::vector<TPlaced> ManyNamesInOneFolder() {
  const TTexts pieces = {L"a",  L"A",      L"b",      L"B", L"e", L"\u00e9", L"\u00c9",
                         L"o",  L"\u00f6", L"\u00d6", L"z", L"Z", L"\u00df", L"ss",
                         L"-",  L" ",      L".",      L"_", L"0", L"1",      L"9",
                         L"10", L"n",      L"\u00f1", L"i", L"I", L"\u00e6", L"ae"};
  const std::wstring d(1, Delimiter);
  const std::wstring folders[] = {d + L"photos" + d + L"R\u00e9union" + d,
                                  d + L"photos" + d + L"reunion-2" + d};
  std::mt19937 generator(7);
  const auto randomName = [&] {
    std::wstring name;
    for (std::size_t n = 1 + generator() % 5; n > 0; --n) {
      name += pieces[generator() % pieces.size()];
    }
    return name;
  };
  std::vector<TPlaced> paths;
  for (const auto& [folder, origin, count] :
       {std::tuple{0, 0u, 3000}, {1, 1u, 200}, {0, 2u, 800}}) {
    for (int i = 0; i < count; ++i) paths.emplace_back(folders[folder] + randomName(), origin);
  }
  return paths;
}

// Sorts the paths under the locale with name, which the process uses now, in
// each order that applies there, and compares with LocaleOrder.
void ExpectTheLocaleOrder(const std::vector<TPlaced>& paths, const char* name) {
  const std::vector<TPlaced> expected = LocaleOrder(paths, std::locale(name));
  std::vector<TPathOrder> orders = {poCollation};
  if (platform::CollatesByCodePoint()) orders.push_back(poCodePoint);
  for (const TPathOrder order : orders) {
    TPathStore store;
    for (const auto& [path, origin] : paths) store.AddPath(path, origin);
    store.Sort(order);
    ASSERT_EQ(store.Size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(TPlaced(store.Path(i), store.Origin(i)), expected[i])
          << name << ", order " << order << ", place " << i << ": " << Units(expected[i].first)
          << " expected, " << Units(store.Path(i)) << " found";
    }
  }
}

TEST(PathStoreTest, ManyNamesOfOneFolderSortAsTheLocaleCollatesThem) {
  if constexpr (platform::IsWindows) {
    GTEST_SKIP()
        << "Windows collates by the user's settings, which no locale of the C library sets";
  }
  const std::vector<TPlaced> paths = ManyNamesInOneFolder();
  // A locale with no rules of its own, where both comparisons apply.
  if (const TProcessLocale locale("C.UTF-8"); !locale.Name.empty()) {
    ExpectTheLocaleOrder(paths, "C.UTF-8");
  }
  // The first of some common locales that collates: letters beside their
  // accented forms, punctuation passed over at first.
  for (const char* name : {"en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8"}) {
    const TProcessLocale locale(name);
    if (locale.Name.empty() || platform::CollatesByCodePoint()) continue;
    ExpectTheLocaleOrder(paths, name);
    return;
  }
  GTEST_SKIP() << "no locale here collates otherwise than by code point";
}

// The lengths of big files stay with their paths through a sort on threads;
// smaller and unknown ones are not kept, but all known ones are counted.
TEST(PathStoreTest, BigFilesKeepTheirLengthsThroughTheSort) {
  const std::int64_t big = TPathStore::BigFileBytes;
  TPathStore store;
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t size = i % 997 == 0 ? big + i : i % 2 == 0 ? i : -1;
    store.Add(L"/d" + std::to_wstring(i % 13) + L"/", L"f" + std::to_wstring(i), 0, size);
  }
  std::int64_t known = 0;
  for (int i = 0; i < 20000; ++i) known += i % 997 == 0 ? big + i : i % 2 == 0 ? i : 0;
  EXPECT_EQ(store.KnownBytes(), known);
  EXPECT_TRUE(store.HasBigFiles());
  store.Sort(UserPathOrder(), 4);
  int bigFound = 0;
  for (std::size_t i = 0; i < store.Size(); ++i) {
    const std::wstring path = store.Path(i);
    const int number = std::stoi(path.substr(path.rfind(L'f') + 1));
    EXPECT_EQ(store.BigFileSize(i), number % 997 == 0 ? big + number : -1) << Units(path);
    bigFound += number % 997 == 0;
  }
  EXPECT_EQ(bigFound, 21);
  EXPECT_FALSE(TPathStore().HasBigFiles());
}

// What the search found each path to be stays with it through the sort, the
// dropping of repeated paths and a move to the front, and so do the times
// that a search found; a path added without them has none.
TEST(PathStoreTest, KindsStayWithTheirPaths) {
  const TFoundKind kinds[] = {fkRegular, fkSpecial, fkUnknown};
  TPathStore store;
  for (int i = 0; i < 3000; ++i) {
    store.Add(L"/d" + std::to_wstring(i % 7) + L"/", L"f" + std::to_wstring(i), 0, -1,
              kinds[i % 11 == 0   ? 1
                    : i % 13 == 0 ? 2
                                  : 0],
              i % 5 == 0 ? -1 : 1000 + i);
  }
  store.Add(L"/d4/", L"f11", 0, -1, fkSpecial, 7);
  store.Sort(UserPathOrder(), 3);
  store.DropRepeatedPaths();
  store.MoveToFront(store.Size() - 1);
  ASSERT_EQ(store.Size(), 3000u);
  for (std::size_t i = 0; i < store.Size(); ++i) {
    const std::wstring path = store.Path(i);
    const int number = std::stoi(path.substr(path.rfind(L'f') + 1));
    EXPECT_EQ(store.Kind(i), kinds[number % 11 == 0 ? 1 : number % 13 == 0 ? 2 : 0]) << Units(path);
    EXPECT_EQ(store.LastChanged(i), number % 5 == 0 ? -1 : 1000 + number) << Units(path);
  }
}

// A listing's attribute word tells a special file; a link's, only that it
// leads to no regular file.
TEST(PathStoreTest, FoundKindFromTheAttributeWord) {
  EXPECT_EQ(FoundKindOf(0), fkRegular);
  EXPECT_EQ(FoundKindOf(platform::aHidden | platform::aReparsePoint), fkRegular);
  EXPECT_EQ(FoundKindOf(platform::aDevice), fkSpecial);
  EXPECT_EQ(FoundKindOf(platform::aDevice | platform::aHidden), fkSpecial);
  EXPECT_EQ(FoundKindOf(platform::aDevice | platform::aReparsePoint), fkUnknown);
}

TEST(PathStoreTest, KeepsTheFirstOfPathsThatNameTheSameFile) {
  const std::wstring d(1, Delimiter);
  const std::wstring a = d + L"r" + d + L"a" + d + L"x";
  const std::wstring b = d + L"r" + d + L"b";
  // The same file in other letter case: another file on POSIX.
  const std::wstring upper = d + L"r" + d + L"A" + d + L"x";
  TPathStore store;
  store.AddPath(b, 0);
  store.AddPath(a, 1);
  store.AddPath(upper, 2);
  store.AddPath(a, 3);
  store.AddPath(b, 4);
  store.Sort();
  store.DropRepeatedPaths();
  std::vector<std::pair<std::wstring, std::uint32_t>> kept;
  for (std::size_t i = 0; i < store.Size(); ++i) kept.emplace_back(store.Path(i), store.Origin(i));
  std::vector<std::pair<std::wstring, std::uint32_t>> expected = {{upper, 2}, {a, 1}, {b, 0}};
  if (SamePath(a, upper)) expected.erase(expected.begin() + 1);
  EXPECT_EQ(kept, expected);
}

TEST(PathStoreTest, MovesOnePathToTheFrontAndDropsTheUnwanted) {
  TPathStore store;
  for (const wchar_t* path : {L"a", L"b", L"c", L"d"}) store.AddPath(path);
  store.MoveToFront(2);
  EXPECT_EQ(Paths(store), (TTexts{L"c", L"a", L"b", L"d"}));
  store.RemoveIf([](const std::wstring& path) { return path == L"a" || path == L"d"; });
  EXPECT_EQ(Paths(store), (TTexts{L"c", L"b"}));
}

}  // namespace
}  // namespace hsum
