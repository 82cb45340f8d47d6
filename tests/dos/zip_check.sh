#!/usr/bin/env bash
# The DOS zip as a sysop unpacks it into C:\BBS: its manual written for DOS (every line CR LF and
# at most 79 columns, no Linux path, every message of the README), and NIGHTLY.BAT run under
# DOSBox from another folder, by a host's own batch file, converting every section of the
# zip's TOLMEX.CFG as the Linux build does, and logging a failure with its message.
# Usage: zip_check.sh LINUX_BUILD ZIP
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=$(cd "$1" && pwd)
zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

mkdir -p "$work/c/BBS" "$work/c/OTHER"
unzip -q -d "$work/c/BBS" "$zip"
manual="$work/c/BBS/TOLMEX.TXT"
check "the manual has CR LF line ends" '[ "$(grep -c $'"'"'\r$'"'"' "$manual")" = "$(wc -l < "$manual")" ]'
check "the manual is at most 79 columns wide" '! tr -d "\r" < "$manual" | grep -q ".\{80\}"'
check "the manual names no Linux path or tool" '! grep -q "/tmp\|/usr\|/dev/\|/etc\|TMPDIR\|cron\|\$TOLMEX\|man tolmex\|tolmex-view\|Debian" "$manual"'
rendered=$(tr -d '\r' < "$manual" | tr -s ' \n' '  ')
while IFS= read -r message; do
  check "the manual has the message \"$message\"" 'grep -qF -- "$message" <<<"$rendered"'
done < <(sed -n '/^## Messages/,/^## /p' "$root/README.md" | grep '^| `' | grep -v '^| `Usage' |
         sed -E -e 's/^\| ``([^`]*(`[^`]*.)?[^`]*)``.*/\1/' -e 's/^\| `([^`]*)`.*/\1/' -e 's/ \(also.*//' -e 's/ +$//')

# What the Linux build makes of each section, its files beside it.
mkdir -p "$work/linux/examples" "$work/linux/build"
cp "$root"/examples/*.txt "$work/linux/examples/"
(cd "$work/linux" && "$linux/tolmex" -q --all "$root/examples/tolmex.cfg" > /dev/null 2>&1)

printf '@ECHO OFF\r\nREM The host calls the nightly batch file from its own folder.\r\nCALL C:\\BBS\\NIGHTLY.BAT\r\n' > "$work/c/OTHER/HOST.BAT"
source "$root/tests/dos/dosbox.sh"
dosbox_run "$work/c" HOST.BAT -c "cd \\OTHER"
for pair in NEWS.BBS:news.bbs BULLETIN.BBS:bulletin.bbs PLAIN.BBS:plain.bbs MODERN.BBS:modern.bbs COLOURS.BBS:colours.bbs; do
  check "NIGHTLY.BAT from another folder makes ${pair%%:*} as Linux does" "cmp -s \"$work/c/BBS/${pair%%:*}\" \"$work/linux/build/${pair##*:}\""
done
check "a successful night logs nothing" '[ -e "$work/c/BBS/NIGHTLY.LOG" ] && [ ! -s "$work/c/BBS/NIGHTLY.LOG" ]'
check "the bundled example is the golden display file" 'cmp -s "$work/c/BBS/NEWS.BBS" "$root/tests/golden/news.bbs"'
# A night whose source is gone fails, and says so in the log.
rm "$work/c/BBS/MODERN.TXT"
dosbox_run "$work/c" HOST.BAT -c "cd \\OTHER"
check "a failed night is noted in NIGHTLY.LOG" 'grep -q "Bulletins not converted" "$work/c/BBS/NIGHTLY.LOG"'
printf '%s\n' "Section \`MODERN': Can't open source file \`C:\\BBS\\MODERN.TXT'" > "$work/expected.log"
check "with the failed section's message" 'tr -d "\r" < "$work/c/BBS/NIGHTLY.LOG" | grep -qxF -f "$work/expected.log"'
check "in DOS line ends" '[ "$(grep -c $'"'"'\r$'"'"' "$work/c/BBS/NIGHTLY.LOG")" = "$(wc -l < "$work/c/BBS/NIGHTLY.LOG")" ]'
echo "$failures failed"
[ "$failures" -eq 0 ]
