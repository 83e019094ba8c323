#!/usr/bin/env bash
# wine_e2e.sh - end-to-end checks of the Windows hsum.exe under Wine.
#
#   tests/wine_e2e.sh <path to hsum.exe> [<path to the POSIX hsum>]
#
# Hashes real files and checks the sums against md5sum, the order, the paths, the code
# pages, the argument splitting, the key wait and the sharing of the file being hashed.
# Needs wine64 (WINE names another loader), md5sum, and python3 with pyte for the console.
# Wine keeps its state in WINEPREFIX, by default a folder beside the executable, created on
# the first run.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  sed -n '4p' "$0" >&2
  exit 2
fi
exe=$(realpath "$1")
# The POSIX hsum, when there is one, makes a list to check on Windows.
posix_hsum=${2:-}
wine=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wineprefix}
# hsum needs neither .NET nor a browser engine; without this a new prefix offers to
# download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Every Debian system has C.UTF-8. Wine then reads Unix file names as UTF-8 and takes the
# US English code pages: 1252 (ANSI) for the list file, 437 (OEM) for the console.
wine_locale=C.UTF-8
# The checks below compare bytes, whatever the caller's locale.
export LC_ALL=C

# Under /tmp the paths stay short enough to be shown unshortened.
work=$(mktemp -d /tmp/hsum-wine.XXXXXX)
failures=0

# The wineserver ends a moment after its last program, and a program that starts while it
# ends fails at once ("recvmsg: Connection reset by peer"). A program that waits for input
# until the tests end keeps one server up for all of them; the first run, which creates
# the Wine prefix when there is none, comes before it.
LC_ALL=$wine_locale timeout 300 "$wine" cmd /c exit </dev/null >/dev/null 2>&1
mkfifo "$work/keep-alive"
LC_ALL=$wine_locale "$wine" cmd /c more <"$work/keep-alive" >/dev/null 2>&1 &
keep_alive=$!
exec 9>"$work/keep-alive"
trap 'exec 9>&-; kill "$keep_alive" 2>/dev/null; wait "$keep_alive"; rm -rf "$work"' EXIT

pass() { echo "ok   - $1"; }
fail() {
  echo "FAIL - $1"
  failures=$((failures + 1))
}
# check <description> <command...>: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# The Windows path of a Unix path: Wine's Z: drive is the Unix root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# hsum <stdin> <arguments...>: runs hsum.exe with the standard input from a file; the
# output lands in $work/out and $work/err, the exit code in $status. A hang fails the
# run instead of blocking the tests.
hsum() {
  local input=$1
  shift
  LC_ALL=$wine_locale timeout 120 "$wine" "$exe" "$@" <"$input" >"$work/out" 2>"$work/err"
  status=$?
}

# hsum_batch <command line>: runs hsum.exe through cmd.exe from a batch file, so that the
# program receives exactly this command line, quotation marks and backslashes included.
hsum_batch() {
  printf '@"%s" %s\r\n' "$(winpath "$exe")" "$1" >"$work/run.bat"
  LC_ALL=$wine_locale timeout 120 "$wine" cmd /c "$(winpath "$work/run.bat")" \
    </dev/null >"$work/out" 2>"$work/err"
  status=$?
}

# The lines of the output as a terminal would show them, trailing blanks removed,
# and without the time that the last line of a run, a check and an update ends with.
shown() { shown_timed | sed -E 's/, time [0-9]+([.,][0-9] s| min [0-9]{2} s| h [0-9]{2} min [0-9]{2} s)$//'; }
shown_timed() { sed 's/\r$//' "$work/out" | tr '\r' '\n' | sed 's/ *$//'; }
shown_sums() { shown | sed -n 's/^MD5: \([0-9a-f]\{32\}\)$/\1/p'; }
shown_reads() { shown | sed -n 's/^Reading file: //p'; }

# --- A folder tree ----------------------------------------------------------------------

tree=$work/tree
tree_win=$(winpath "$tree")
# In the console and the list file "ü" and "ï" are single bytes: 0x81 0x8B in code page
# 437, 0xFC 0xEF in code page 1252.
name_utf8=$'\xc3\xbcn\xc3\xaf.txt'
name_oem=$'\x81n\x8b.txt'
name_ansi=$'\xfcn\xef.txt'
declare -A sizes=(
  ["e0.bin"]=0 ["B55.bin"]=55 ["c56.bin"]=56 ["d 63.bin"]=63 ["E64.bin"]=64
  ["f119.bin"]=119 ["g120.bin"]=120 ["sub/h128k.bin"]=$((131072 + 5))
  ["sub/Deep/i3m.bin"]=$((3 * 1048576 + 7)) ["$name_utf8"]=10
)
for file in "${!sizes[@]}"; do
  mkdir -p "$(dirname "$tree/$file")"
  head -c "${sizes[$file]}" /dev/urandom >"$tree/$file"
done
# Letter case ignored: "e0" before "E64"; "\" before letters; "ü" sorts with "u".
order=("B55.bin" "c56.bin" "d 63.bin" "e0.bin" "E64.bin" "f119.bin" "g120.bin"
  "sub/Deep/i3m.bin" "sub/h128k.bin" "$name_utf8")
expected_sums=$(for file in "${order[@]}"; do md5sum <"$tree/$file" | cut -c1-32; done)
expected_reads=$(for file in "${order[@]}"; do
  file=${file//\//\\}
  printf '%s\n' "$tree_win\\${file/$name_utf8/$name_oem}"
done)

hsum /dev/null "$tree_win" /s "/out:$(winpath "$work/sums.txt")"
check "a folder tree with /s ends with exit code 0" test "$status" -eq 0
check "the sums equal md5sum's, in case-insensitive order" \
  test "$(shown_sums)" = "$expected_sums"
check "each file is shown with its backslash path, in the OEM code page" \
  test "$(shown_reads)" = "$expected_reads"
check "the total counts every byte" grep -q '^Total Size: 3.1 MB, ' <(shown)
check "console lines end in CR LF" grep -q $'Total Size: .*\r$' "$work/out"
check "the run ends with the files hashed and failed and its time" \
  grep -Eq '^Files: hashed '"${#order[@]}"', failed 0, time [0-9]+[.,][0-9] s$' <(shown_timed)
check "redirected, no path is shortened" test -z "$(shown | grep -F '\..\')"
check "the console shows no UTF-8 or ANSI bytes of the name" \
  bash -c '! grep -aqF -e "$1" -e "$2" "$3"' _ "$name_utf8" "$name_ansi" "$work/out"

list=$work/sums.txt
check "the list file exists" test -f "$list"
check "every list-file line ends in CR LF" \
  test "$(tr -cd '\n' <"$list" | wc -c)" -eq "$(grep -c $'\r$' "$list")"
check "the list file begins with the title" grep -q '^Hulmer HSUM ' "$list"
# A folder line stands before the files whenever the folder changes.
expected_list=$(
  folder="none yet"
  for file in "${order[@]}"; do
    relative=$(dirname "$file")
    if [ "$relative" = . ]; then relative=""; else relative="${relative//\//\\}\\"; fi
    if [ "$relative" != "$folder" ]; then
      printf '[%s\\%s]\r\n' "$tree_win" "$relative"
      folder=$relative
    fi
    name=$(basename "$file")
    printf '%-47s%s\r\n' "${name/$name_utf8/$name_ansi}" "$(md5sum <"$tree/$file" | cut -c1-32)"
  done
)
check "the list file holds folder lines and sums, in the ANSI code page" \
  test "$(sed '1,/^-\{79\}\r$/d' "$list")" = "$expected_list"

# --- Checking lists ---------------------------------------------------------------------

hsum /dev/null "/check:$(winpath "$list")" /j:2
check "the list the Windows build wrote checks out with it" test "$status" -eq 0
check "every listed file is OK" grep -q \
  '^Listed files: 10 - OK 10, failed 0, missing 0, unreadable 0, ambiguous 0$' <(shown)
(cd "$tree" && md5sum -- "${order[@]}" >"$work/tree.md5")
hsum /dev/null "/check:$(winpath "$work/tree.md5")" /root:"$tree_win"
check "an md5sum list with / in its names checks out" test "$status" -eq 0
if [ -x "$posix_hsum" ]; then
  "$posix_hsum" "$tree/sub" -s "-out:$work/posix.txt" >/dev/null
  hsum /dev/null "/check:$(winpath "$work/posix.txt")" "/root:$(winpath "$tree/sub")"
  check "a list made on POSIX checks out with /root:" test "$status" -eq 0 -a \
    "$(shown | grep -c ' OK$')" -eq 2
else
  echo "skip - no POSIX hsum to make a list with"
fi

# --- Keeping a list current -------------------------------------------------------------

keep=$work/keep
keep_win=$(winpath "$keep")
mkdir -p "$keep/sub"
printf 'alpha' >"$keep/a.txt"
printf 'bravo' >"$keep/b.txt"
printf 'charlie' >"$keep/sub/c.txt"
printf 'delta' >"$keep/sub/d.txt"
keep_list=$keep/sums-hsum.txt
hsum /dev/null "$keep_win" /s "/out:$(winpath "$keep_list")"
mv "$keep/b.txt" "$keep/sub/b2.txt"
rm "$keep/sub/d.txt"
printf 'echo' >"$keep/e.txt"
hsum /dev/null "/check:$(winpath "$keep_list")" /new /s
# Two paths share the Moved line, so they may be shortened to fit it.
check "/check: /new finds the moved, missing and new files, with exit code 1" \
  test "$status" -eq 1 -a "$(shown | grep -E '^(Moved|Missing file|New file): ' |
    sed -E 's/^(Moved|Missing file|New file): .*\\([^\\]+) -> .*\\([^\\]+)$/\1: \2 -> \3/;
      s/^(Missing file|New file): .*\\([^\\]+)$/\1: \2/')" = \
  "$(printf 'Moved: b.txt -> b2.txt\nMissing file: d.txt (line 10)\nNew file: e.txt')"
check "the count line counts them" grep -q \
  '^Listed files: 4 - OK 2, failed 0, missing 1, unreadable 0, ambiguous 0, moved 1, new 1$' \
  <(shown)
hsum /dev/null "$keep_win" /s "/out:$(winpath "$keep_list")" /update
check "/update reads only the files the list does not name" \
  test "$status" -eq 0 -a "$(shown_reads)" = \
  "$(printf '%s\\e.txt\n%s\\sub\\b2.txt' "$keep_win" "$keep_win")"
check "/update ends with the list's counts" \
  grep -q "^List .*sums-hsum.txt: kept 2, added 2, re-read 0, gone 2$" <(shown)
cp "$keep_list" "$work/updated.txt"
hsum /dev/null "$keep_win" /s "/out:$(winpath "$keep_list")"
check "the updated list holds what a new run writes" \
  test "$(sed 1d "$work/updated.txt")" = "$(sed 1d "$keep_list")"
hsum /dev/null "/check:$(winpath "$keep_list")" /new /s
check "the updated list checks out with /new" test "$status" -eq 0
md5_keep=$keep/sums.md5
hsum /dev/null "$keep_win" /s /format:md5sum "/out:$(winpath "$md5_keep")"
printf 'foxtrot' >"$keep/sub/f.txt"
hsum /dev/null "$keep_win" /s "/out:$(winpath "$md5_keep")" /update
check "/update keeps an md5sum list's format and adds the new file" \
  test "$status" -eq 0 -a "$(grep -c '  sub/f.txt$' "$md5_keep")" -eq 1 -a \
  "$(grep '  sub/f.txt$' "$md5_keep")" = "$(printf 'foxtrot' | md5sum | cut -c1-32)  sub/f.txt"

# --- A list that keeps up with its tree -------------------------------------------------

# touch -d @<seconds from now>: Windows keeps the modification time that Wine sets.
date_from_now() { touch -d "@$(($(date +%s) + $2))" "$1"; }
up=$work/up
mkdir -p "$up/.git" "$up/node_modules" "$up/sub"
for name in a.txt b.txt sub/c.txt x.tmp .git/config node_modules/m.js; do
  printf '%s' "$name" >"$up/$name"
done
up_win=$(winpath "$up")
for format in hsum md5sum; do
  up_list=$up/sums-$format.txt
  rm -f "$up_list"
  hsum /dev/null "$up_win" /s /all /x:.git /X:node_modules '/x:*.TMP' '/x:sums-*' "/format:$format" \
    "/out:$(winpath "$up_list")"
  check "/x: leaves out folders and files by name, letter case ignored ($format)" \
    test "$status" -eq 0 -a "$(shown_reads | sed 's/.*\\//' | tr '\n' ' ')" = "a.txt b.txt c.txt "
  date_from_now "$up_list" 3600
  printf 'edited' >"$up/b.txt"
  date_from_now "$up/b.txt" 7200
  hsum /dev/null "$up_win\\sub\\c.txt" "/out:$(winpath "$up_list")" /update
  check "/update of one file re-reads the edited one only when named, keeps the rest ($format)" \
    grep -q ": kept 3, added 0, re-read 0, gone 0$" <(shown)
  hsum /dev/null "$up_win" /s /all /x:.git /x:node_modules '/x:*.tmp' '/x:sums-*' \
    "/out:$(winpath "$up_list")" /update
  check "/update reads again the file changed after the list ($format)" \
    test "$(shown_reads | sed 's/.*\\//')" = "b.txt" -a "$status" -eq 0
  printf 'rotten' >"$up/a.txt"
  date_from_now "$up/a.txt" -3600
  date_from_now "$up_list" 3600
  hsum /dev/null "/check:$(winpath "$up_list")"
  check "/check: tells a file whose content changed but not its time as damaged ($format)" \
    grep -q "FAILED (line [0-9]*): .*a\.txt, listed [0-9a-f]\{32\}: content changed but not its time: damaged?$" <(shown)
  printf 'a.txt' >"$up/a.txt"
  printf 'b.txt' >"$up/b.txt"
done

# --- md5sum's format --------------------------------------------------------------------

sums_tree=$work/md5tree
mkdir -p "$sums_tree/sub/deep"
printf 'one' >"$sums_tree/one.txt"
head -c 70000 /dev/urandom >"$sums_tree/sub/deep/three.bin"
head -c 65 /dev/urandom >"$sums_tree/sub/two.bin"
md5_list=$sums_tree/sums.md5
hsum /dev/null "$(winpath "$sums_tree")" /s /format:md5sum "/out:$(winpath "$md5_list")"
check "/format:md5sum /out: on a folder tree ends with exit code 0" test "$status" -eq 0
check "the md5sum-format list has three lines, ending in LF" \
  test "$(tr -cd '\n' <"$md5_list" | wc -c)" -eq 3 -a \
  "$(tr -cd '\r' <"$md5_list" | wc -c)" -eq 0
# Names relative to the list's folder, with "/" between folders as md5sum's lists have
# them, so that md5sum -c reads the list too. The list does not list itself.
for file in one.txt sub/deep/three.bin sub/two.bin; do
  printf '%s  %s\n' "$(md5sum <"$sums_tree/$file" | cut -c1-32)" "$file"
done >"$work/expected.md5"
check "it names each file relative to the list's folder, with / between folders" \
  cmp -s "$md5_list" "$work/expected.md5"
check "md5sum -c reads the list" bash -c "cd '$sums_tree' && md5sum -c --quiet sums.md5"
hsum /dev/null "/check:$(winpath "$md5_list")"
check "the md5sum-format list checks out" test "$status" -eq 0
check "each of its files is OK" grep -q \
  '^Listed files: 3 - OK 3, failed 0, missing 0, unreadable 0, ambiguous 0$' <(shown)
# The same length, other bytes.
printf 'two' >"$sums_tree/one.txt"
hsum /dev/null "/check:$(winpath "$md5_list")"
check "after a file's content changes the check fails" test "$status" -eq 1
check "that file alone FAILED" grep -q \
  '^Listed files: 3 - OK 2, FAILED 1, missing 0, unreadable 0, ambiguous 0$' <(shown)

# A plain relative name: md5sum prints it as given, and so must hsum, with the CR LF
# of every console line.
cd "$sums_tree" || exit 1
hsum /dev/null /format:md5sum one.txt
md5sum one.txt | sed 's/$/\r/' >"$work/expected.out"
cd - >/dev/null || exit 1
check "/format:md5sum on a file ends with exit code 0" test "$status" -eq 0
check "it prints md5sum's line for the file and nothing else" \
  cmp -s "$work/out" "$work/expected.out"

# Every path argument is a target, switches stand anywhere, and a name of nothing is
# reported while the others are hashed.
cd "$sums_tree" || exit 1
hsum /dev/null sub\\two.bin /format:md5sum one.txt nothere.txt
{ md5sum one.txt; md5sum sub/two.bin | sed 's|sub/|sub\\\\|; s|^|\\|'; } | sed 's/$/\r/' \
  >"$work/expected.out"
cd - >/dev/null || exit 1
check "several targets end with exit code 1 when one names nothing" test "$status" -eq 1
check "each existing target's line comes, in hsum's order" cmp -s "$work/out" "$work/expected.out"
check "the name of nothing is reported on the error stream" \
  grep -q '^hsum: nothere.txt: ' "$work/err"

# --- The list under another name -------------------------------------------------------

# A hard link to the list and a symbolic link to it are the list, and neither is hashed
# into it, with one worker or the default, as the POSIX hsum leaves them out: Wine lists
# the hard link as a file of two names, and the symbolic link as the file it leads to.
named=$work/named
mkdir -p "$named/sub"
printf 'a' >"$named/a.txt"
printf 'b' >"$named/b.txt"
printf 'c' >"$named/sub/c.txt"
(cd "$named" && md5sum a.txt b.txt sub/c.txt) >"$work/named.md5"
hsum /dev/null "$(winpath "$named")" /s /format:md5sum "/out:$(winpath "$named/sums.md5")"
check "a list of a tree is written" cmp -s "$named/sums.md5" "$work/named.md5"
ln "$named/sums.md5" "$named/hard.md5"
ln "$named/sums.md5" "$named/sub/other.md5"
ln -s sums.md5 "$named/latest.md5"
ln -s ../sums.md5 "$named/sub/newest.md5"
for workers in /j:1 ""; do
  for list in sums.md5 hard.md5 latest.md5; do
    what="a list written to $list${workers:+ with $workers}"
    # shellcheck disable=SC2086 # no workers switch is no argument
    hsum /dev/null "$(winpath "$named")" /s /format:md5sum "/out:$(winpath "$named/$list")" \
      $workers
    check "$what lists none of its names" test "$status" -eq 0 -a \
      "$(cat "$named/sums.md5")" = "$(cat "$work/named.md5")"
    check "md5sum -c reads $what" bash -c "cd '$named' && md5sum -c --quiet sums.md5"
  done
done
if [ -x "$posix_hsum" ]; then
  "$posix_hsum" "$named" -s -format:md5sum "-out:$named/hard.md5" >/dev/null
  check "the POSIX hsum leaves the same names out" cmp -s "$named/sums.md5" "$work/named.md5"
fi

# --- One worker and two give the same lines and list ----------------------------------

hsum /dev/null "$tree_win" /s /j:1 "/out:$(winpath "$work/one.txt")"
shown | grep -v '^Total Size: ' >"$work/one.out"
hsum /dev/null "$tree_win" /s /j:2 "/out:$(winpath "$work/two.txt")"
shown | grep -v '^Total Size: ' >"$work/two.out"
check "with /j:2 the lines are those of /j:1" cmp -s "$work/one.out" "$work/two.out"
check "with /j:2 the list is that of /j:1" cmp -s "$work/one.txt" "$work/two.txt"

# --- Argument splitting -----------------------------------------------------------------

mkdir -p "$work/my dir/inner"
printf 'abc' >"$work/my dir/inner/x.txt"
# "\" is an ordinary character: the quotation mark after it still ends the quoted run,
# so /s is a switch of its own.
hsum_batch "\"$(winpath "$work/my dir")\\\" /s"
check "a quoted folder with a trailing backslash and /s is searched" \
  test "$status" -eq 0 -a "$(shown_reads)" = "$(winpath "$work/my dir/inner/x.txt")"
check "its sum is right" test "$(shown_sums)" = "900150983cd24fb0d6963f7d28e17f72"

hsum /dev/null "$tree_win" //s
check "//s is no /s but an unknown switch, refused before anything is hashed" \
  test "$status" -eq 1 -a ! -s "$work/out"
check "the refusal names the switch" grep -q '^Unknown switch: //s ' "$work/err"
hsum /dev/null "$tree_win" /S
check "/S is the recursion switch" test "$status" -eq 0 -a "$(shown_sums | wc -l)" -eq 10

# A switch is one by its whole name, with either prefix; anything else is refused.
for unknown in /sub -silent /summer.jpg; do
  hsum /dev/null "$tree_win" "$unknown"
  check "$unknown is an unknown switch, refused before anything is hashed" \
    test "$status" -eq 1 -a ! -s "$work/out"
  check "the refusal of $unknown names it" grep -q "^Unknown switch: $unknown " "$work/err"
done
# Usage errors: one line on the error stream that says what is wrong.
while IFS='|' read -r arguments expected; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  hsum /dev/null $arguments
  check "'$arguments' is refused with one line" \
    test "$status" -eq 1 -a ! -s "$work/out" -a "$(tr -d '\r' <"$work/err")" = "$expected"
done <<'CASES'
/check:x.md5 one.txt|/check:x.md5 takes no file arguments: one.txt
/check:x.md5 /out:r.txt|/out:r.txt does not apply to a check
one.txt /q|/q applies only to a check (-check:)
/s|No file, mask or folder given (hsum --help lists the switches)
/out: one.txt|Invalid switch: /out: (a file name must follow the colon)
CASES

# Wine shows a folder whose name begins with a dot as hidden: /s passes it over, /s /all
# enters it.
mkdir -p "$work/home/.config"
printf 'doc' >"$work/home/doc.txt"
printf 'x' >"$work/home/.config/x"
hsum /dev/null "$(winpath "$work/home")" /s /format:md5sum
check "/s leaves the hidden folder out" test "$status" -eq 0 -a "$(wc -l <"$work/out")" -eq 1
hsum /dev/null "$(winpath "$work/home")" /s /all /format:md5sum
check "/s /all enters it" test "$status" -eq 0 -a "$(wc -l <"$work/out")" -eq 2
check "/all hashes its file right" grep -q "$(printf x | md5sum | cut -c1-32)  " "$work/out"
hsum /dev/null "$(winpath "$work/home")" /all
check "/all without /s is refused" test "$status" -eq 1 -a ! -s "$work/out"

# --- Folders by what they are ----------------------------------------------------------

# A read-only folder (Explorer marks the folders it customises so) is searched; a hidden
# one, a system one and a link are not. Wine keeps the hidden and system bits that
# attrib sets, shows a folder without write permission as read-only and a symbolic link
# as a reparse point.
kinds=$work/kinds
for folder in plain readonly hidden system .dotted real; do
  mkdir -p "$kinds/$folder"
  printf '%s' "$folder" >"$kinds/$folder/in-$folder.txt"
done
ln -s real "$kinds/link"
for attribute in h:hidden s:system; do
  LC_ALL=$wine_locale timeout 120 "$wine" cmd /c attrib "+${attribute%%:*}" \
    "$(winpath "$kinds/${attribute#*:}")" </dev/null >/dev/null 2>&1
done
chmod a-w "$kinds/readonly"
expected_kinds=$(for folder in plain readonly real; do
  printf '%s  %s\n' "$(printf '%s' "$folder" | md5sum | cut -c1-32)" \
    "$(winpath "$kinds/$folder/in-$folder.txt")"
done | sed 's/\\/\\\\/g; s/^/\\/; s/$/\r/')
for workers in /j:1 /j:2 ""; do
  # shellcheck disable=SC2086 # no workers switch is no argument
  hsum /dev/null "$(winpath "$kinds")" /s /format:md5sum $workers
  check "/s $workers enters the plain and the read-only folder, no hidden, system or linked one" \
    test "$status" -eq 0 -a "$(cat "$work/out")" = "$expected_kinds"
done
chmod u+w "$kinds/readonly"

# --- Paths beyond MAX_PATH --------------------------------------------------------------

# md5_lines <file> <name>...: md5sum's line for each file under the name that hsum.exe
# shows, whose "\" md5sum escapes; CR LF as on the console.
md5_lines() {
  while [ $# -gt 0 ]; do
    printf '\\%s  %s\r\n' "$(md5sum <"$1" | cut -c1-32)" "${2//\\/\\\\}"
    shift 2
  done
}
# counted <exit code> <listed> <OK> <FAILED>: a check that ended with the exit code and
# this count line, nothing missing.
counted() {
  # The count is written FAILED in capitals only when a file failed.
  local failed="FAILED $4"
  [ "$4" = 0 ] && failed="failed 0"
  test "$status" -eq "$1" &&
    grep -q "^Listed files: $2 - OK $3, $failed, missing 0, unreadable 0, ambiguous 0$" <(shown)
}

# A folder whose Windows path has at least 300 or 1,000 characters, with a file, and a
# file in a sub-folder to be found.
for length in 300 1000; do
  long=$work/long$length
  while [ ${#long} -lt "$length" ]; do long=$long/$(printf 'folder-%043d' "${#long}"); done
  long_win=$(winpath "$long")
  deep=$long/deep.txt
  found=$long/sub/found.bin
  mkdir -p "$long/sub"
  printf 'deep %s' "$length" >"$deep"
  head -c 70000 /dev/urandom >"$found"
  for workers in /j:1 ""; do
    what="at $length characters${workers:+ with $workers}"
    rm -f "$long/sums.md5" "$long/sums.txt"
    # shellcheck disable=SC2086 # no workers switch is no argument
    {
      hsum /dev/null "$long_win" /format:md5sum $workers
      check "a folder target $what hashes its own files" test "$status" -eq 0 -a \
        "$(cat "$work/out")" = "$(md5_lines "$deep" "$long_win\\deep.txt")"
      hsum /dev/null "$long_win" /s /format:md5sum $workers
      check "a folder target $what with /s hashes its tree" test "$status" -eq 0 -a \
        "$(cat "$work/out")" = "$(md5_lines "$deep" "$long_win\\deep.txt" \
          "$found" "$long_win\\sub\\found.bin")"
      hsum /dev/null "\\\\?\\$long_win" /s /format:md5sum $workers
      check "a \\\\?\\ folder target $what with /s hashes its tree" test "$status" -eq 0 -a \
        "$(cat "$work/out")" = "$(md5_lines "$deep" "\\\\?\\$long_win\\deep.txt" \
          "$found" "\\\\?\\$long_win\\sub\\found.bin")"
      hsum /dev/null "$long_win\\sub\\found.bin" /format:md5sum $workers
      check "a file target $what is hashed" test "$status" -eq 0 -a \
        "$(cat "$work/out")" = "$(md5_lines "$found" "$long_win\\sub\\found.bin")"

      hsum /dev/null "$long_win" /s /format:md5sum "/out:$long_win\\sums.md5" $workers
      check "a list $what is written, as md5sum writes it" test "$status" -eq 0 -a \
        "$(cat "$long/sums.md5" 2>&1)" = "$(cd "$long" && md5sum deep.txt sub/found.bin)"
      hsum /dev/null "$(winpath "$tree/B55.bin")" "/out:$long_win\\sums.txt" $workers
      check "an hsum list $what is written" test "$status" -eq 0 -a \
        "$(grep -c "^B55.bin  *$(md5sum <"$tree/B55.bin" | cut -c1-32)"$'\r$' \
          "$long/sums.txt" 2>&1)" = 1

      hsum /dev/null "/check:$long_win\\sums.md5" $workers
      check "a list $what checks out" counted 0 2 2 0
      (cd "$work" && md5sum "${long#"$work/"}/deep.txt" "${long#"$work/"}/sub/found.bin") \
        >"$work/long.md5"
      hsum /dev/null "/check:$(winpath "$work/long.md5")" $workers
      check "an md5sum list of files $what checks out" counted 0 2 2 0
      cp "$long/sums.md5" "$work/elsewhere.md5"
      hsum /dev/null "/check:$(winpath "$work/elsewhere.md5")" "/root:$long_win" $workers
      check "a list elsewhere checks out with /root: $what" \
        counted 0 2 2 0
      printf '%s\r\n' "$long_win\\deep.txt" "$long_win\\sub" >"$long/names.txt"
      hsum /dev/null "/files:$long_win\\names.txt" /format:md5sum $workers
      check "/files: $what names them" test "$status" -eq 0 -a "$(cat "$work/out")" = \
        "$(md5_lines "$deep" "$long_win\\deep.txt" "$found" "$long_win\\sub\\found.bin")"
      rm "$long/names.txt"
    }
  done
  # The same length, other bytes: one FAILED, and nothing is missing.
  head -c 70000 /dev/urandom >"$found"
  for workers in /j:1 ""; do
    # shellcheck disable=SC2086 # no workers switch is no argument
    hsum /dev/null "/check:$(winpath "$work/long.md5")" /missingok $workers
    check "a changed file at $length characters${workers:+ with $workers} is FAILED" \
      counted 1 2 1 1
  done
done

# --- The key wait with the standard input redirected -----------------------------------

printf 'y\r\n' >"$work/keys.txt"
for input in /dev/null "$work/keys.txt"; do
  hsum "$input"
  check "usage with input from $(basename "$input") exits 1 at once" test "$status" -eq 1
  check "usage shows the Windows switches" \
    grep -qF 'Usage:   hsum <file>|<folder> [/out:<filename>] [/s]' <(shown)
  check "usage ends with the key prompt" \
    test "$(shown | tail -n 1)" = "Press any key to quit this program."
done
printf 'y\n' | LC_ALL=$wine_locale timeout 120 "$wine" "$exe" >"$work/out" 2>&1
check "usage with input from a pipe exits 1 at once" test "$?" -eq 1

# --- Sharing: the file being hashed stays open to other programs -----------------------

# A sparse 1 GiB file takes a few seconds to hash: time enough for another Windows
# program to open it for writing and to rename it meanwhile.
big=$work/big.bin
truncate -s 1G "$big"
# cmd.exe reports a redirection it cannot open on its standard error but leaves the error
# level alone; a failed rename sets it.
printf '@type nul >> "%s"\r\n@ren "%s" moved.bin\r\n' \
  "$(winpath "$big")" "$(winpath "$big")" >"$work/share.bat"
LC_ALL=$wine_locale timeout 120 "$wine" "$exe" "$(winpath "$big")" </dev/null >"$work/out" 2>&1 &
hsum_pid=$!
opened=no
for _ in $(seq 200); do
  # find also fails on processes that end while it looks, so only its output counts.
  if [ -n "$(find /proc/[0-9]*/fd -lname "$big" 2>/dev/null)" ]; then
    opened=yes
    break
  fi
  sleep 0.05
done
LC_ALL=$wine_locale timeout 120 "$wine" cmd /c "$(winpath "$work/share.bat")" \
  </dev/null >"$work/share.out" 2>&1
share_status=$?
kill -0 "$hsum_pid" 2>/dev/null && still_hashing=yes || still_hashing=no
wait "$hsum_pid"
status=$?
if [ "$opened" = yes ] && [ "$still_hashing" = yes ]; then
  check "another program opens the file being hashed for writing and renames it" \
    test "$share_status" -eq 0 -a ! -s "$work/share.out" -a -f "$work/moved.bin" -a ! -e "$big"
else
  echo "skip - the hash ended before another program could reach the file" \
    "(opened: $opened, still hashing: $still_hashing)"
fi
check "the renamed file's hash completes" test "$status" -eq 0
[ -f "$work/moved.bin" ] && big=$work/moved.bin
check "its sum is right" test "$(shown_sums)" = "$(md5sum <"$big" | cut -c1-32)"

# --- The console: its width and the line of the whole run --------------------------------

# On a pseudo-terminal Wine gives hsum.exe a console of the terminal's width. The screen,
# as a terminal emulator shows it at the end: every line fits 60 columns, the line of the
# whole run has gone, its last one counted every file, and the end lines come last.
screen_dir=$work/screen
mkdir -p "$screen_dir"
for i in $(seq 10 21); do
  head -c $((i * 3000)) /dev/zero >"$screen_dir/photo $i.jpg"
done
here=$(dirname "$0")
LC_ALL=$wine_locale timeout 120 python3 "$here/on_terminal.py" --columns 60 \
  "'$wine' '$exe' '$(winpath "$screen_dir")' -j:1" >"$work/screen.raw"
/usr/bin/python3 "$here/screen_view.py" 60 "$work/screen.raw" >"$work/screen.txt"
check "the console's lines fit its 60 columns" \
  test -z "$(grep -v '^FOOT ' "$work/screen.txt" | grep '^!' | grep -v '^!Copyright')"
check "the whole-run line counts every file" grep -q '^FOOT Run: 100 %, 12 of 12 files' \
  "$work/screen.txt"
check "the whole-run line is gone at the end" \
  test -z "$(grep -v '^FOOT ' "$work/screen.txt" | grep '^.Run: ')"
check "the screen ends with the files line" \
  sh -c "grep -v '^FOOT ' '$work/screen.txt' | tail -1 | grep -q '^|Files: hashed 12, failed 0'"

if [ "$failures" -ne 0 ]; then
  echo "$failures Wine end-to-end check(s) failed"
  exit 1
fi
echo "All Wine end-to-end checks passed"
