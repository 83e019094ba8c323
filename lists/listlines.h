// listlines.h - the lines of a sum list: its bytes decoded to UTF-8 and split
// at their line ends.
//
// A UTF-8 byte-order mark is skipped; UTF-16 with its mark (FF FE or FE FF)
// becomes UTF-8, an unpaired surrogate or a unit cut short by the end becoming
// U+FFFD. Lines end at LF, one CR before it dropped; the last line needs no
// line end. A NUL among the first TextScanBytes makes the bytes no text.
#ifndef HSUM_LISTS_LISTLINES_H_
#define HSUM_LISTS_LISTLINES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hsum {

// A longer line (not counting its CR LF) is passed on as too long, unread.
inline constexpr std::size_t MaxListLineBytes = 32 * 1024;
// A NUL byte among the first this many bytes makes the list "not a text list".
inline constexpr std::size_t TextScanBytes = 4 * 1024;
// The bytes that Start looks at for a byte-order mark.
inline constexpr std::size_t ByteOrderMarkBytes = 3;

// One line of a list.
struct TListLine {
  // 1-based.
  std::int64_t Number = 0;
  // UTF-8, without its line end; empty when TooLong.
  std::string_view Text;
  // Longer than MaxListLineBytes: its text was not kept.
  bool TooLong = false;
};

// Receives the lines in order. The text lives until the call returns.
using TListLineSink = std::function<void(const TListLine& line)>;

// Turns a list's bytes, taken in pieces of any size, into its lines: holds
// the encoding, the UTF-16 units and the line that a piece cut short, and the
// head that is not yet known to be text.
class TListLines {
 public:
  explicit TListLines(TListLineSink onLine);

  // The first bytes of the list, at most ByteOrderMarkBytes (fewer only when
  // the list is shorter): their byte-order mark decides the encoding. False
  // when the list is not text; nothing more may then be taken.
  bool Start(std::string_view firstBytes);
  // The bytes that follow. False as for Start.
  bool Take(std::string_view bytes);
  // After the last bytes: passes on the last line, which may lack its line
  // end. False as for Start.
  bool Finish();

  // True when the list began with a byte-order mark (UTF-8 or UTF-16), which
  // makes its names UTF-8.
  bool HadByteOrderMark() const { return MarkFound; }

 private:
  enum TEncoding { enUtf8, enUtf16Le, enUtf16Be };

  std::string_view Decode(std::string_view bytes);
  bool TakeText(std::string_view text);
  bool CheckHead();
  void SplitLines(std::string_view text);
  void EndLine();

  const TListLineSink OnLine;
  TEncoding Encoding = enUtf8;
  bool MarkFound = false;
  std::string Carry;    // UTF-16 bytes not yet decoded
  std::string Decoded;  // the last piece as UTF-8
  std::string Head;     // the first TextScanBytes, until checked
  bool HeadChecked = false;
  std::string Line;
  bool LineTooLong = false;
  std::int64_t LineNumber = 0;
};

}  // namespace hsum

#endif  // HSUM_LISTS_LISTLINES_H_
