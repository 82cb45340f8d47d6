#!/usr/bin/env bash
# Runs TOLMEX.EXE under DOSBox and the Linux build on the same command lines and compares what
# each writes: the display files byte for byte, the messages on standard error (the banner's
# build date set aside) and the return codes. Then the faults only DOS has: a full disk and a
# read-only target on a FAT floppy image, a replacement stopped between its renames.
# Usage: compare_with_linux.sh LINUX_BUILD_DIR DOS_BUILD_DIR
set -u
linux="$(cd "$1" && pwd)"
dosbuild="$(cd "$2" && pwd)"
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v dosbox > /dev/null || { echo "dosbox not found: skipped"; exit 77; }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT; echo "work: $work"
failures=0

# dosbox DIR BATCH: runs BATCH in DIR as drive C:, headless and as fast as the host allows.
source "$root/tests/dos/dosbox.sh"

undated() { tr -d '\r' | sed -E 's/^(Version [0-9.]+) - .* - [0-9:]+$/\1/'; }

# Each side gets the same files: the examples as the config names them, a table of sections,
# the conversion fuzz corpus split into config and source.
for side in dos linux; do
  mkdir -p "$work/$side/examples" "$work/$side/build"
  cp "$root/examples/tolmex.cfg" "$work/$side/TOLMEX.CFG"
  cp "$root/examples/news.txt" "$root/examples/modern.txt" "$root/examples/colours.txt" "$work/$side/examples/"
  cp "$root/examples/news.txt" "$work/$side/NEWS.TXT"
  cp "$root/tests/dos/statements.cfg" "$work/$side/STMTS.CFG"
  printf 'BEGIN tolmex\r\nSTART bad\r\nSOURCE a\r\nTARGET b\r\nTEXTCOLOR PURPLE\r\nPROMPTCOLOR YELLOW\r\nSTOP bad\r\nEND tolmex\r\n' > "$work/$side/BAD.CFG"
  printf 'old display file\r\n' > "$work/$side/OLD.BBS"
  printf 'old display file\r\n' > "$work/$side/KEPT.BBS"
  n=0
  for file in "$root"/fuzz/corpus/conversion/* "$root"/fuzz/regressions/conversion/*; do
    n=$((n + 1))
    perl -0777 -ne 'my $i = index($_, "\xff"); if ($i < 0) { print STDOUT $_; } else { print STDOUT substr($_, 0, $i); open(my $s, ">", $ENV{SRC}); binmode $s; print $s substr($_, $i + 1); }' \
      < "$file" > "$work/$side/C$n.CFG"
    SRC="$work/$side/S$n.TXT" perl -0777 -ne 'my $i = index($_, "\xff"); open(my $s, ">", $ENV{SRC}); binmode $s; print $s ($i < 0 ? "" : substr($_, $i + 1));' < "$file"
  done
  # A source of 4 MiB.
  perl -e 'for my $i (1 .. 65536) { print "Line $i of a long bulletin, words and more words to fill it out.\n" }' > "$work/$side/BIG.TXT"
done
cp "$dosbuild/TOLMEX.EXE" "$dosbuild/ERRTO.EXE" "$work/dos/"
corpus=$n

# The command lines, one a case: arguments and the file it writes (or -).
cases=(
  "--all TOLMEX.CFG|build/news.bbs build/bulletin.bbs build/plain.bbs build/modern.bbs build/colours.bbs"
  "|-"
  "weekly nope.cfg|-"
  "nothing TOLMEX.CFG|-"
  "bad BAD.CFG|-"
  "ABSENT.TXT KEPT.BBS weekly TOLMEX.CFG|KEPT.BBS"
  "NEWS.TXT OLD.BBS weekly TOLMEX.CFG|OLD.BBS"
  "BIG.TXT BIG.BBS plain TOLMEX.CFG|BIG.BBS"
  "NEWS.TXT NUL plain TOLMEX.CFG|-"
)
for section in $(grep -io '^START [a-z0-9]*' "$root/tests/dos/statements.cfg" | cut -d' ' -f2 | sort -u); do
  cases+=("NEWS.TXT T$section.BBS $section STMTS.CFG|T$section.BBS")
  cases+=("examples/modern.txt M$section.BBS $section STMTS.CFG|M$section.BBS")
done
cases+=("examples/colours.txt CCOLOURS.BBS colours STMTS.CFG|CCOLOURS.BBS")
for i in $(seq 1 "$corpus"); do cases+=("S$i.TXT O$i.BBS news C$i.CFG|O$i.BBS"); done

{
  echo "@echo off"
  i=0
  for entry in "${cases[@]}"; do
    i=$((i + 1))
    echo "ERRTO.EXE E$i.TXT TOLMEX.EXE ${entry%%|*} > O$i.TXT"
    # DOSBox opens an IF line's redirection whatever the condition: a file of its own.
    echo "IF ERRORLEVEL 1 ECHO S1 > R$i.TXT"
  done
} | sed 's/$/\r/' > "$work/dos/RUN.BAT"
dosbox_run "$work/dos" RUN.BAT

i=0
for entry in "${cases[@]}"; do
  i=$((i + 1))
  args=${entry%%|*}
  (cd "$work/linux" && "$linux/tolmex" $args > "O$i.TXT" 2> "E$i.TXT"; echo $? > "R$i.TXT")
  differ=""
  dosStatus=0
  grep -q S1 "$work/dos/R$i.TXT" 2>/dev/null && dosStatus=1
  [ "$dosStatus" = "$(cat "$work/linux/R$i.TXT")" ] || differ+=" status"
  [ "$(undated < "$work/dos/E$i.TXT" 2>/dev/null)" = "$(undated < "$work/linux/E$i.TXT")" ] || differ+=" messages"
  cmp -s "$work/dos/O$i.TXT" "$work/linux/O$i.TXT" || differ+=" output"
  for target in ${entry#*|}; do
    [ "$target" = - ] && continue
    dosfile=$(cd "$work/dos" && find . -ipath "./$target" | head -1)
    [ -z "$dosfile" ] && [ ! -e "$work/linux/$target" ] && continue  # written by neither
    if [ -z "$dosfile" ] || ! cmp -s "$work/dos/$dosfile" "$work/linux/$target"; then differ+=" $target"; fi
  done
  if [ -n "$differ" ]; then
    echo "DIFFERENT ($differ ): tolmex $args"
    diff <(undated < "$work/dos/E$i.TXT" 2>/dev/null) <(undated < "$work/linux/E$i.TXT") | head -6
    failures=$((failures + 1))
  fi
done
echo "compared ${#cases[@]} command lines"
golden=$(cd "$work/dos" && find . -ipath ./build/news.bbs | head -1)
cmp -s "$work/dos/$golden" "$root/tests/golden/news.bbs" || { echo "DIFFERENT: the golden file"; failures=$((failures + 1)); }

# check WHAT CONDITION: one line of the DOS-only checks.
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
said() { tr -d '\r' < "$work/faults/$1" | grep -qF "$2"; }

# A replacement stopped between its renames leaves the new file and the old target under names
# made from the target's; the next run (here one whose source is missing) finishes it first.
faults="$work/faults"
mkdir -p "$faults"
cp "$dosbuild/TOLMEX.EXE" "$dosbuild/ERRTO.EXE" "$root/examples/news.txt" "$faults/"
cp "$root/examples/tolmex.cfg" "$faults/TOLMEX.CFG"
side() { perl -e 'my $h = 2166136261; for my $c (split //, uc $ARGV[0]) { $h = (($h ^ ord $c) * 16777619) % 4294967296 } printf "T%07X.TM%s", $h % 268435456, $ARGV[1]' "$1" "$2"; }
printf 'old\r\n' > "$faults/$(side PAIRA.BBS O)"; printf 'new\r\n' > "$faults/$(side PAIRA.BBS N)"
printf 'new\r\n' > "$faults/PAIRB.BBS"; printf 'old\r\n' > "$faults/$(side PAIRB.BBS O)"
printf 'old\r\n' > "$faults/PAIRC.BBS"; printf 'part' > "$faults/$(side PAIRC.BBS N)"
printf 'old\r\n' > "$faults/$(side PAIRD.BBS O)"
# A FAT floppy: a read-only target, and a target on a disk that fills up.
mkfs.fat -C "$work/floppy.img" 1440 > /dev/null
printf 'old display file\r\n' > "$work/old.bbs"
mcopy -i "$work/floppy.img" "$work/old.bbs" ::RO.BBS && mattrib -i "$work/floppy.img" +r ::RO.BBS
mcopy -i "$work/floppy.img" "$work/old.bbs" ::FULL.BBS
printf 'x\r\n' > "$work/x.bbs" && mcopy -i "$work/floppy.img" "$work/x.bbs" ::X.BBS
printf 'one\r\n' > "$work/one.bbs" && mcopy -i "$work/floppy.img" "$work/one.bbs" ::ONE.BBS
head -c 1400000 /dev/zero > "$work/filler" && mcopy -i "$work/floppy.img" "$work/filler" ::FILLER
perl -e 'for my $i (1 .. 4000) { print "A line of the bulletin that fills the little disk, $i.\n" }' > "$faults/FILL.TXT"
# Many sections, each with a blurb and files of its own.
manySections() {
  perl -e 'print "BEGIN tolmex\r\n"; for my $i (1 .. $ARGV[0]) { print "START S$i\r\nSOURCE NEWS.TXT\r\nTARGET O$i.BBS\r\nTEXTCOLOR WHITE_ON_BLUE\r\nPROMPTCOLOR YELLOW\r\nBLURBTEXT Blurb number $i of the many sections in this file\r\nSTOP S$i\r\n" } print "END tolmex\r\n"' "$1"
}
for count in 40 500; do manySections $count > "$faults/MANY$count.CFG"; done
{
  echo "@echo off"
  for pair in A B C D; do echo "ERRTO.EXE P$pair.TXT TOLMEX.EXE ABSENT.TXT PAIR$pair.BBS weekly TOLMEX.CFG"; done
  echo "ERRTO.EXE RO.TXT TOLMEX.EXE NEWS.TXT A:\\RO.BBS weekly TOLMEX.CFG"
  echo "IF ERRORLEVEL 1 ECHO S1 > RORC.TXT"
  echo "ERRTO.EXE FULL.TXT TOLMEX.EXE FILL.TXT A:\\FULL.BBS plain TOLMEX.CFG"
  echo "IF ERRORLEVEL 1 ECHO S1 > FULLRC.TXT"
  # Names with wildcards: refused before any file is touched.
  echo "ERRTO.EXE WILDQ.TXT TOLMEX.EXE NEWS.TXT A:\\?.BBS plain TOLMEX.CFG"
  echo "IF ERRORLEVEL 1 ECHO S1 > WILDQRC.TXT"
  echo "ERRTO.EXE WILDS.TXT TOLMEX.EXE NEWS.TXT A:\\*.BBS plain TOLMEX.CFG"
  echo "ERRTO.EXE WILDSRC.TXT TOLMEX.EXE N*.TXT A:\\ONE.BBS plain TOLMEX.CFG"
  echo "ERRTO.EXE ALL.TXT TOLMEX.EXE --all TOLMEX.CFG"
  echo "TOLMEX.EXE --version > VERSION.TXT"
  echo "TOLMEX.EXE --help > HELP.TXT"
  # With only about 160 KiB of conventional memory left (DOSBox starts with 632 KiB free).
  echo "LOADFIX -470"
  echo "TOLMEX.EXE examples/news.txt LOW.BBS weekly TOLMEX.CFG"
  echo "LOADFIX -f"
  # Less than the 127 KiB a conversion needs (120 and about 92 KiB left): refused with status 1
  # before any file is touched; the message shows where ERRTO.EXE, holding about 66 KiB itself,
  # leaves the run less (from 182 and 167 KiB).
  for size in 512 540; do
    echo "LOADFIX -$size"
    echo "TOLMEX.EXE -q --log MEM${size}.LOG examples/news.txt MEMOLD.BBS weekly TOLMEX.CFG"
    echo "IF ERRORLEVEL 1 ECHO S1 > MEM${size}.TXT"
    echo "LOADFIX -f"
  done
  for size in 450 465; do
    echo "LOADFIX -$size"
    echo "ERRTO.EXE SAID$size.TXT TOLMEX.EXE examples/news.txt MEMOLD.BBS weekly TOLMEX.CFG"
    echo "IF ERRORLEVEL 1 ECHO S1 > SRC$size.TXT"
    echo "LOADFIX -f"
  done
  # Ctrl-C at the third write of the new file, and a write fault there that asks INT 24h
  # (ERRTO.EXE raises them, as DOSBox never does): status 1, the old target whole, no new file.
  echo "ERRTO.EXE /C 3 BREAK.TXT TOLMEX.EXE BIG.TXT BREAK.BBS weekly TOLMEX.CFG"
  echo "IF ERRORLEVEL 1 ECHO S1 > BREAKRC.TXT"
  echo "ERRTO.EXE /E 3 FAULT.TXT TOLMEX.EXE BIG.TXT FAULT.BBS weekly TOLMEX.CFG"
  echo "IF ERRORLEVEL 1 ECHO S1 > FAULTRC.TXT"
  # With 132 KiB left it converts.
  echo "LOADFIX -500"
  echo "TOLMEX.EXE examples/news.txt MEM132.BBS weekly TOLMEX.CFG"
  echo "LOADFIX -f"
  for count in 40 500; do echo "ERRTO.EXE MANY$count.TXT TOLMEX.EXE --all MANY$count.CFG"; done
} | sed 's/$/\r/' > "$faults/FAULTS.BAT"
mkdir -p "$faults/examples" "$faults/build" && cp "$root"/examples/*.txt "$faults/examples/"
printf 'old display file\r\n' > "$faults/MEMOLD.BBS"
printf 'old display file\r\n' > "$faults/BREAK.BBS" && cp "$faults/BREAK.BBS" "$faults/FAULT.BBS"
for _ in $(seq 20); do cat "$root/examples/news.txt"; done > "$faults/BIG.TXT"
dosbox_run "$faults" FAULTS.BAT -c "imgmount a $work/floppy.img -t floppy"
nameless() { ls "$faults" | grep -c '^T.......\.TM.$'; }
check "a stopped replacement is finished: the new file takes the name" '[ "$(cat "$faults/PAIRA.BBS")" = $'"'"'new\r'"'"' ]'
check "a stopped replacement is finished: the old target left beside goes" '[ "$(cat "$faults/PAIRB.BBS")" = $'"'"'new\r'"'"' ]'
check "an unfinished new file goes, the target stays" '[ "$(cat "$faults/PAIRC.BBS")" = $'"'"'old\r'"'"' ]'
check "a lone old target is put back" '[ "$(cat "$faults/PAIRD.BBS")" = $'"'"'old\r'"'"' ]'
check "no side file is left" '[ "$(nameless)" = 0 ]'
check "the runs report the missing source" "said PA.TXT \"Can't open source file \\\`ABSENT.TXT'\""
check "a read-only target is refused" "said RO.TXT \"Can't open target file \\\`A:\\\\RO.BBS'\" && [ -s \"$faults/RORC.TXT\" ]"
check "a full disk fails the run" "said FULL.TXT \"Can't write target file \\\`A:\\\\FULL.BBS'\" && [ -s \"$faults/FULLRC.TXT\" ]"
mcopy -n -i "$work/floppy.img" ::RO.BBS "$work/ro.after" && mcopy -n -i "$work/floppy.img" ::FULL.BBS "$work/full.after"
check "both old targets are whole" 'cmp -s "$work/ro.after" "$work/old.bbs" && cmp -s "$work/full.after" "$work/old.bbs"'
check "a target with ? is refused" "said WILDQ.TXT \"Can't open target file \\\`A:\\\\?.BBS'\" && [ -s \"$faults/WILDQRC.TXT\" ]"
check "a target with * is refused" "said WILDS.TXT \"Can't open target file \\\`A:\\\\*.BBS'\""
check "a source with * is refused" "said WILDSRC.TXT \"Can't open source file \\\`N*.TXT'\""
mcopy -n -i "$work/floppy.img" ::X.BBS "$work/x.after" && mcopy -n -i "$work/floppy.img" ::ONE.BBS "$work/one.after"
check "the files a wildcard matches are whole" 'cmp -s "$work/x.after" "$work/x.bbs" && cmp -s "$work/one.after" "$work/one.bbs"'
check "nothing else is left on the disk" '[ "$(mdir -b -i "$work/floppy.img" :: | wc -l)" = 5 ]'
check "--all runs every section" "said ALL.TXT 'Processing complete'"
check "--version names the version" "grep -q '^tolmex ' \"$faults/VERSION.TXT\""
# --help speaks as DOS does, and else says what Linux's says.
"$linux/tolmex" --help | sed -e 's/\$TOLMEX/%TOLMEX%/; s/\$MOLTAVE/%MOLTAVE%/; s/man tolmex, man tolmex.cfg/TOLMEX.TXT, beside TOLMEX.EXE/' \
  > "$work/help.expected"
tr -d '\r' < "$faults/HELP.TXT" > "$work/help.said"
check "--help names %TOLMEX% and TOLMEX.TXT" 'cmp -s "$work/help.expected" "$work/help.said"'
# One section is held at a time: 500 of them, each with a blurb and files of its own, convert
# with the large buffers, each as the Linux build makes it.
mkdir -p "$work/many" && cp "$faults/MANY500.CFG" "$root/examples/news.txt" "$work/many/" && mv "$work/many/news.txt" "$work/many/NEWS.TXT"
(cd "$work/many" && "$linux/tolmex" -q --all MANY500.CFG > /dev/null 2>&1)
for count in 40 500; do
  check "--all with $count sections converts them all with large buffers" "said MANY$count.TXT 'Processing complete' && ! said MANY$count.TXT 'malloc' && ! said MANY$count.TXT 'memory'"
done
check "the 500 sections' display files are Linux's" '(for i in 1 250 499 500; do cmp -s "$faults/O$i.BBS" "$work/many/O$i.BBS" || exit 1; done)'
check "with 160 KiB of memory free the display file is the same" 'cmp -s "$faults/LOW.BBS" "$root/tests/golden/news.bbs"'
check "with 132 KiB of memory free the display file is the same" 'cmp -s "$faults/MEM132.BBS" "$root/tests/golden/news.bbs"'
check "with 120 and 92 KiB free the run ends with status 1" '[ -s "$faults/MEM512.TXT" ] && [ -s "$faults/MEM540.TXT" ]'
# A log named on the command line holds the memory message alone, with its DOS line end.
memoryLogged() { [ "$(wc -l < "$faults/$1")" = 1 ] && grep -q $'\r$' "$faults/$1" && tr -d '\r' < "$faults/$1" | grep -qxE 'Not enough memory: TOLMEX.EXE needs 1[0-9][0-9] KiB of conventional memory free'; }
check "and appends its message to the log the command line names" 'memoryLogged MEM512.LOG && memoryLogged MEM540.LOG'
check "with too little memory the run says so, with status 1" "said SAID450.TXT 'Not enough memory: TOLMEX.EXE needs ' && tr -d '\\r' < \"\$faults/SAID450.TXT\" | grep -qE '^Not enough memory: TOLMEX.EXE needs 1[0-9][0-9] KiB of conventional memory free\$' && said SAID465.TXT 'Not enough memory' && [ -s \"\$faults/SRC450.TXT\" ] && [ -s \"\$faults/SRC465.TXT\" ]"
check "and touches no file" '[ "$(cat "$faults/MEMOLD.BBS")" = $'"'"'old display file\r'"'"' ]'
check "Ctrl-C while the new file is written ends the run with status 1" '[ -s "$faults/BREAKRC.TXT" ] && ! said BREAK.TXT "Processing complete"'
check "a write fault that asks INT 24h fails the write, never the user" "said FAULT.TXT \"Can't write target file \\\`FAULT.BBS'\" && [ -s \"\$faults/FAULTRC.TXT\" ]"
check "both keep the old target whole" '[ "$(cat "$faults/BREAK.BBS")" = $'"'"'old display file\r'"'"' ] && [ "$(cat "$faults/FAULT.BBS")" = $'"'"'old display file\r'"'"' ]'
echo "$failures differ"
[ "$failures" -eq 0 ]
