#!/usr/bin/env bash
# Runs the same command lines with the Linux programs and with the Windows .exe files under wine,
# and compares what each writes: standard output and error, exit status and every file made.
# The banner's build date and time differ between two builds and are set aside.
# Usage: compare_with_linux.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -u
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || { echo "wine64 not found: skipped"; exit 77; }
export WINEPREFIX="${WINEPREFIX:-/tmp/tolmex-wine-prefix}" WINEDEBUG=-all
# The first run makes wine's prefix and says so; that is not the program's output.
"$wine" "$windows/tolmex.exe" --version > /dev/null 2>&1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

undated() { sed -E 's/^(Version [0-9.]+) - .* - [0-9:]+$/\1/; s/^built .*$/built/'; }

# compare NAME ENV PROGRAM ARGS...: one command line in a fresh copy of the examples each side.
compare() {
  local name="$1" env="$2" program="$3"; shift 3
  local side
  for side in linux windows; do
    rm -rf "$work/$side" && mkdir -p "$work/$side" && cp "$root"/examples/* "$work/$side/"
    printf 'old display file\r\n' > "$work/$side/old.bbs"
    mkdir "$work/$side/folder"
    (
      cd "$work/$side" || exit 1
      if [ "$side" = linux ]; then run=("$linux/$program"); else run=("$wine" "$windows/$program.exe"); fi
      env -i PATH="$PATH" HOME="$HOME" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all $env "${run[@]}" "$@" > ../$side.out 2> ../$side.err
      echo $? > ../$side.status
    )
  done
  local differ=""
  cmp -s "$work/linux.status" "$work/windows.status" || differ+=" status"
  cmp -s "$work/linux.out" "$work/windows.out" || [ "$(undated < "$work/linux.out")" = "$(undated < "$work/windows.out")" ] || differ+=" stdout"
  [ "$(undated < "$work/linux.err")" = "$(undated < "$work/windows.err")" ] || differ+=" stderr"
  diff -r "$work/linux" "$work/windows" > /dev/null || differ+=" files"
  if [ -n "$differ" ]; then
    echo "DIFFERENT ($differ ): $name"
    diff <(undated < "$work/linux.err") <(undated < "$work/windows.err") | head -5
    diff -r "$work/linux" "$work/windows" | head -5
    failures=$((failures + 1))
  else
    echo "same: $name"
  fi
}

compare "weekly, files from the section" "" tolmex weekly tolmex.cfg
compare "bulletin, host commands" "" tolmex news.txt bulletin.bbs bulletin tolmex.cfg
compare "plain" "" tolmex news.txt plain.bbs plain tolmex.cfg
compare "modern: CHARSET UTF-8, TABS, REFLOW" "" tolmex modern.txt modern.bbs modern tolmex.cfg
compare "config from TOLMEX" "TOLMEX=tolmex.cfg MOLTAVE=none.cfg" tolmex news.txt env.bbs plain
compare "config from MOLTAVE" "MOLTAVE=tolmex.cfg" tolmex news.txt env.bbs plain
compare "default config name" "" tolmex news.txt env.bbs plain
compare "every section" "" tolmex --all tolmex.cfg
compare "a failed run's message in the log, after what it held" "" tolmex -q --log old.bbs absent.txt new.bbs plain tolmex.cfg
compare "version" "" tolmex --version
compare "usage" "" tolmex
compare "missing config" "" tolmex plain absent.cfg
compare "label not found" "" tolmex nothing tolmex.cfg
compare "missing source, old target kept" "" tolmex absent.txt old.bbs plain tolmex.cfg
compare "target a folder" "" tolmex news.txt folder plain tolmex.cfg
compare "old target replaced" "" tolmex news.txt old.bbs weekly tolmex.cfg
compare "a target named in Polish" "LANG=C.UTF-8" tolmex news.txt Łódź.bbs plain tolmex.cfg
compare "a target named in Chinese" "LANG=C.UTF-8" tolmex news.txt 新闻.bbs plain tolmex.cfg
compare "a long name" "" tolmex news.txt "$(printf 'long%.0s' $(seq 1 55)).bbs" plain tolmex.cfg
compare "viewer --check" "" tolmex-view --check "$root/tests/golden/news.bbs"
compare "viewer --all --plain" "" tolmex-view --all --plain "$root/tests/golden/news.bbs"
compare "viewer --version" "" tolmex-view --version
# On a console (wine gives one to a program on a terminal) the viewer's glyphs arrive whole,
# whatever the console's code page, and its colours as colours.
if command -v script > /dev/null; then
  printf '\xc9\xcd\xbb Caf\x82 \x04\r\n' > "$work/glyphs.txt"
  "$linux/tolmex" "$work/glyphs.txt" "$work/glyphs.bbs" weekly "$root/examples/tolmex.cfg" > /dev/null 2>&1
  glyphs=$("$linux/tolmex-view" --all --plain "$work/glyphs.bbs" | grep -a Caf)
  for options in "--all --plain" "--all"; do
    (cd "$work" && LANG=C.UTF-8 script -qec "$wine $windows/tolmex-view.exe $options glyphs.bbs" /dev/null > "$work/console.out" 2>&1)
    shown=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/console.out" | tr -d '\r' | grep -a Caf)
    coloured=yes
    [ "$options" = --all ] && ! grep -qa $'\x1b\[0;38;2;255;255;255;48;2;0;0;170m' "$work/console.out" && coloured=no
    # The console's own cursor codes may stand beside the row.
    if [ -n "$glyphs" ] && [[ "$shown" == *"$glyphs"* ]] && [ "$coloured" = yes ]; then
      echo "same: tolmex-view $options on a console shows the glyphs (and colours) it means"
    else
      echo "DIFFERENT: tolmex-view $options on a console shows '$shown' for '$glyphs', coloured: $coloured"
      failures=$((failures + 1))
    fi
  done
else
  echo "skipped: the viewer on a console (no script command to give wine a terminal)"
fi
# --help (and /?, as Windows programs take it) speaks as Windows does, and else says what
# Linux's says.
windowsHelp=$(sed -e 's/\$TOLMEX/%TOLMEX%/; s/\$MOLTAVE/%MOLTAVE%/' \
  -e 's/man tolmex, man tolmex.cfg/doc\\manual\\tolmex-windows.7.html, tolmex.1.html and tolmex.cfg.5.html, beside tolmex.exe/' < <("$linux/tolmex" --help))
for asked in --help /?; do
  said=$("$wine" "$windows/tolmex.exe" "$asked" 2> /dev/null | tr -d '\r'; echo "status ${PIPESTATUS[0]}")
  if [ "$said" = "$windowsHelp"$'\n'"status 0" ]; then
    echo "same: $asked, in Windows' words"
  else
    echo "DIFFERENT: $asked"
    diff <(printf '%s\n' "$windowsHelp") <(printf '%s\n' "$said") | head -5
    failures=$((failures + 1))
  fi
done
# Each program carries the project's version and its manifest (long names, UTF-8 names).
for program in tolmex tolmex-view; do
  version=$(grep -o 'project(tolmex VERSION [0-9.]*' "$root/CMakeLists.txt" | cut -d' ' -f3)
  if strings -el "$windows/$program.exe" | grep -qx "$version" && grep -q longPathAware "$windows/$program.exe" &&
     grep -q '<activeCodePage[^>]*>UTF-8<' "$windows/$program.exe"; then
    echo "same: $program.exe has the version $version and its manifest"
  else
    echo "DIFFERENT: $program.exe lacks its version resource or manifest"
    failures=$((failures + 1))
  fi
done
# Devices have other names on Windows: NUL there is /dev/null here.
( cd "$work/windows" && "$wine" "$windows/tolmex.exe" news.txt NUL plain tolmex.cfg > /dev/null 2>&1 ) \
  && echo "same: a device as the target (NUL)" || { echo "DIFFERENT: NUL as the target fails"; failures=$((failures + 1)); }
# A name with a wildcard is a pattern on Windows: refused, and the files it matches stay whole.
wild="$work/wild"
rm -rf "$wild" && mkdir -p "$wild" && cp "$root"/examples/* "$wild/"
printf 'x\r\n' > "$wild/x.bbs"
said=$(cd "$wild" && "$wine" "$windows/tolmex.exe" news.txt '?.bbs' plain tolmex.cfg 2>&1 > /dev/null; echo "status $?")
if printf '%s' "$said" | tr -d '\r' | grep -qF "Can't open target file \`?.BBS'" && printf '%s' "$said" | grep -q 'status 1$' &&
   [ "$(cat "$wild/x.bbs")" = $'x\r' ]; then
  echo "same: a target with a wildcard is refused"
else
  echo "DIFFERENT: a target with a wildcard: $said"
  failures=$((failures + 1))
fi
# A run killed while it writes leaves its temporary file beside the target, and the old target
# whole; the next run on that target removes the file once the killed process is gone, however
# long the target's name. Every name is given whole, as Windows keeps the current folder short.
killThenRerun() {  # killThenRerun FOLDER TARGET: prints the temporary files left after each run
  local folder=$1 target=$2 windowsFolder="Z:${1//\//\\}"
  rm -f "$folder/slow.txt" && mkfifo "$folder/slow.txt"
  printf 'old display file\r\n' > "$folder/$target"
  (
    cd "$work" || exit 1
    "$wine" "$windows/tolmex.exe" "$windowsFolder\\slow.txt" "$windowsFolder\\$target" plain "$windowsFolder\\tolmex.cfg" > /dev/null 2>&1 &
    run=$!
    exec 7> "$folder/slow.txt"
    printf 'a line\n' >&7
    for _ in $(seq 100); do ls -A "$folder" | grep -q '^\.tolmex-.*\.tmp$' && break; sleep 0.1; done
    kill -9 "$run"
    wait "$run" 2> /dev/null
    exec 7>&-
  )
  local left old
  left=$(ls -A "$folder" | grep -c '^\.tolmex-.*\.tmp$')
  old=$(cat "$folder/$target")
  (cd "$work" && "$wine" "$windows/tolmex.exe" "$windowsFolder\\news.txt" "$windowsFolder\\$target" plain "$windowsFolder\\tolmex.cfg" > /dev/null 2>&1)
  if [ "$old" = $'old display file\r' ] && cmp -s "$folder/$target" <(cd "$folder" && "$linux/tolmex" news.txt /dev/stdout plain tolmex.cfg 2> /dev/null); then
    echo "$left $(ls -A "$folder" | grep -c '^\.tolmex-.*\.tmp$')"
  else
    echo "$left old target changed or new one wrong"
  fi
}
killed="$work/killed"
rm -rf "$killed" && mkdir -p "$killed" && cp "$root"/examples/* "$killed/"
deep="$work/deep/$(printf 'folder%.0s' $(seq 1 20))/$(printf 'nested%.0s' $(seq 1 20))"
rm -rf "$work/deep" && mkdir -p "$deep" && cp "$root"/examples/* "$deep/"
longTarget="$(printf 'bulletin%.0s' $(seq 1 8)).bbs"
for place in "$killed old.bbs" "$deep $longTarget"; do
  read -r folder target <<< "$place"
  result=$(killThenRerun "$folder" "$target")
  if [ "$result" = "1 0" ]; then
    echo "same: a killed run's temporary file is removed by the next run (a name of $((${#folder} + ${#target} + 1)) characters)"
  else
    echo "DIFFERENT: after a killed run on a name of $((${#folder} + ${#target} + 1)) characters: temporary files left, then after the next run: $result"
    failures=$((failures + 1))
  fi
done
# A target past the old 260-character limit: written through the \\?\ prefix.
target="$deep/$longTarget"
rm -f "$target"
# Windows keeps the current folder shorter than that: the run starts beside it, every name whole.
(cd "$work" && "$wine" "$windows/tolmex.exe" -q "Z:${deep//\//\\}\\news.txt" "Z:${target//\//\\}" plain "$root/examples/tolmex.cfg" > /dev/null 2>&1)
if [ "${#target}" -gt 300 ] && cmp -s "$target" <(cd "$deep" && "$linux/tolmex" news.txt /dev/stdout plain tolmex.cfg 2> /dev/null); then
  echo "same: a target whose name is ${#target} characters long"
else
  echo "DIFFERENT: a target whose name is ${#target} characters long"
  failures=$((failures + 1))
fi
# Ctrl-C (wine makes SIGINT the console's Ctrl-C event) ends the run as a failed write does: the
# message, status 1, no temporary file and the old target, both while the run writes and while
# it waits on a slow source.
interrupted="$work/interrupted"
rm -rf "$interrupted" && mkdir -p "$interrupted" && cp "$root"/examples/* "$interrupted/"
mkfifo "$interrupted/slow.txt"
for moment in writing waiting; do
  printf 'old display file\r\n' > "$interrupted/old.bbs"
  rm -f "$interrupted/status" "$interrupted/messages"
  (
    cd "$interrupted" || exit 1
    ("$wine" "$windows/tolmex.exe" slow.txt old.bbs plain tolmex.cfg > /dev/null 2> messages; echo $? > status) &
    exec 7> slow.txt
    if [ "$moment" = writing ]; then
      (while printf 'a line of the source, and more of it\n' 2> /dev/null; do :; done >&7) &
      feeder=$!
    else
      printf 'a line\n' >&7
    fi
    for _ in $(seq 100); do ls -A | grep -q '^\.tolmex-.*\.tmp$' && break; sleep 0.1; done
    pkill -INT -f "tolmex.exe slow.txt old.bbs"
    for _ in $(seq 100); do [ -s status ] && break; sleep 0.1; done
    [ -n "${feeder:-}" ] && kill "$feeder" 2> /dev/null
    exec 7>&-
    wait
  )
  told=$(tail -n 2 "$interrupted/messages")
  if [ "$(cat "$interrupted/status")" = 1 ] && [ -z "$(cd "$interrupted" && ls -A | grep '^\.tolmex-')" ] &&
     [ "$(cat "$interrupted/old.bbs")" = $'old display file\r' ] &&
     [ "$told" = "Can't write target file \`OLD.BBS'"$'\n'"  old.bbs: Interrupted system call" ]; then
    echo "same: Ctrl-C while the run is $moment ends it with its message and status 1, the old target kept"
  else
    echo "DIFFERENT: after Ctrl-C while $moment: status $(cat "$interrupted/status"), $(cd "$interrupted" && ls -A | grep -c '^\.tolmex-') temporary file(s), told: $told"
    failures=$((failures + 1))
  fi
done
# A target another program holds open (a host showing that bulletin) is waited for, at most 60
# seconds, then refused with its cause; runs on one target take turns, so none fails.
busy="$work/busy"
rm -rf "$busy" && mkdir -p "$busy" && cp "$root"/examples/* "$busy/"
expected=$(cd "$busy" && "$linux/tolmex" news.txt /dev/stdout plain tolmex.cfg 2> /dev/null | od -An -tx1)
holdFor() {  # holdFor MILLISECONDS: old.bbs held open from now, in the background
  printf 'old display file\r\n' > "$busy/old.bbs"
  rm -f "$busy/held"
  (cd "$busy" && "$wine" "$windows/hold.exe" old.bbs "$1" > held 2> /dev/null) &
  for _ in $(seq 100); do grep -q held "$busy/held" 2> /dev/null && break; sleep 0.1; done
}
holdFor 3000
said=$(cd "$busy" && "$wine" "$windows/tolmex.exe" -q news.txt old.bbs plain tolmex.cfg 2>&1; echo "status $?")
wait
if [ "$said" = "status 0" ] && [ "$(od -An -tx1 < "$busy/old.bbs")" = "$expected" ]; then
  echo "same: a target held open for 3 seconds is waited for, then replaced"
else
  echo "DIFFERENT: a target held open for 3 seconds: $said"
  failures=$((failures + 1))
fi
holdFor 65000
said=$(cd "$busy" && "$wine" "$windows/tolmex.exe" -q news.txt old.bbs plain tolmex.cfg 2>&1 | tr -d '\r'; echo "status ${PIPESTATUS[0]}")
wait
if [ "$said" = "Can't open target file \`OLD.BBS'"$'\n'"  old.bbs: in use by another program for 60 seconds: not replaced"$'\n'"status 1" ] &&
   [ "$(cat "$busy/old.bbs")" = $'old display file\r' ] && [ -z "$(cd "$busy" && ls -A | grep '^\.tolmex-')" ]; then
  echo "same: a target held open past 60 seconds is refused, and kept"
else
  echo "DIFFERENT: a target held open past 60 seconds: $said"
  failures=$((failures + 1))
fi
printf 'old display file\r\n' > "$busy/old.bbs"
for run in 1 2 3 4 5 6 7 8; do
  (cd "$busy" && "$wine" "$windows/tolmex.exe" -q news.txt old.bbs plain tolmex.cfg > /dev/null 2>&1; echo $? > "status$run") &
done
wait
statuses=$(cat "$busy"/status* | sort | uniq -c | tr -s ' ')
if [ "$statuses" = " 8 0" ] && [ "$(od -An -tx1 < "$busy/old.bbs")" = "$expected" ] && [ -z "$(cd "$busy" && ls -A | grep '^\.tolmex-')" ]; then
  echo "same: 8 runs at once on one target all succeed"
else
  echo "DIFFERENT: 8 runs at once on one target: statuses$statuses"
  failures=$((failures + 1))
fi
# A full disk at any byte: the run fails with the Linux build's message and status, and the old
# target stays whole. A small tmpfs (root only) is the disk, filled to leave little room.
small="$work/small"
mkdir -p "$small"
if mount -t tmpfs -o size=1m tmpfs "$small" 2> /dev/null; then
  perl -e 'for my $i (1 .. 4850) { print "Line $i of a long bulletin, to fill a small disk.\n" }' > "$work/big.txt"
  # The display file is 262,659 bytes. With 256 KiB free its first 256 KiB block fits exactly
  # and only the last 515 bytes fail: a C library would have held them until its close.
  for free in 0 8 64 200 256; do
    for side in linux windows; do
      find "$small" -mindepth 1 -delete
      cp "$root/examples/tolmex.cfg" "$small/"
      printf 'old display file\r\n' > "$small/old.bbs"
      # Whatever room is left past `free` KiB goes to a filler.
      room=$(df --output=avail -k "$small" | tail -1)
      [ "$room" -gt "$free" ] && head -c $(( (room - free) * 1024 )) /dev/zero > "$small/filler" 2> /dev/null
      if [ "$side" = linux ]; then
        (cd "$small" && "$linux/tolmex" "$work/big.txt" old.bbs plain tolmex.cfg > /dev/null 2> "$work/$side.err"; echo $? > "$work/$side.status")
      else
        (cd "$small" && "$wine" "$windows/tolmex.exe" "Z:${work//\//\\}\\big.txt" old.bbs plain tolmex.cfg > /dev/null 2> "$work/$side.err"
         echo $? > "$work/$side.status")
      fi
      cp "$small/old.bbs" "$work/$side.old"
      ls -A "$small" | grep -v '^filler$' > "$work/$side.names"
    done
    linuxSaid=$(undated < "$work/linux.err" | grep -v '^Reading\|^Scanning' | tr -d '\r')
    windowsSaid=$(undated < "$work/windows.err" | grep -v '^Reading\|^Scanning' | tr -d '\r')
    if [ "$(cat "$work/windows.status")" = 1 ] && [ "$(cat "$work/linux.status")" = 1 ] && [ "$linuxSaid" = "$windowsSaid" ] &&
       printf '%s' "$windowsSaid" | grep -qF "Can't write target file \`OLD.BBS'" &&
       [ "$(cat "$work/windows.old")" = $'old display file\r' ] && cmp -s "$work/linux.names" "$work/windows.names"; then
      echo "same: a full disk with $free KiB free fails the run and keeps the old target"
    else
      echo "DIFFERENT: a full disk with $free KiB free: status $(cat "$work/windows.status"), old target $(wc -c < "$work/windows.old") bytes"
      diff <(printf '%s\n' "$linuxSaid") <(printf '%s\n' "$windowsSaid") | head -5
      failures=$((failures + 1))
    fi
  done
  umount "$small"
else
  echo "skipped: a full disk (a small tmpfs cannot be mounted here; root can)"
fi
echo "$failures command lines differ"
[ "$failures" -eq 0 ]
