# Sourced by the DOS tests: dosbox_run FOLDER BATCH [DOSBOX ARGUMENTS...] mounts FOLDER as C:,
# runs the DOSBOX ARGUMENTS (more -c commands) and then CALL BATCH, headless, with the
# configuration and the log in $work.
dosbox_run() {
  cat > "$work/dosbox.conf" << CONF
[cpu]
cycles=max
[dosbox]
memsize=16
CONF
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 dosbox -conf "$work/dosbox.conf" -exit \
    -c "mount c $1" -c "c:" "${@:3}" -c "CALL $2" -c exit > "$work/dosbox.log" 2>&1
}
