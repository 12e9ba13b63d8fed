#!/usr/bin/env bash
# korrbsl.exe under wine against korrsim, in real time, through COM7 mapped to korrsim's
# pseudo-terminal: ports, identify, a refused flash and a whole update. Judged by what the
# instrument holds afterwards (korrsim's flash dump against the built-in image, and its
# settings read back with the Linux korrbsl), never by how long anything took.
# Usage: korrsim-under-wine.sh BUILD_WINDOWS BUILD_LINUX   (WINEPREFIX set, wineserver running)
set -euo pipefail
windows="$1"
linux="$2"
exe="$windows/src/cli/korrbsl.exe"
korrbsl="$linux/src/cli/korrbsl"
korrsim="$linux/sim/korrsim"
work="$(mktemp -d)"
com="$WINEPREFIX/dosdevices/com7"
sim=""

cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    rm -f "$com"
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "korrsim-under-wine: $*" >&2
    for f in "$work"/*.out; do echo "--- $f"; cat "$f"; done >&2
    exit 1
}

# The Linux korrbsl keeps its files in the run's own folder; wine sets APPDATA from its prefix
# (a private one under the build folder), whose data folder starts empty.
export XDG_DATA_HOME="$work/linux-data"
appdata="$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')"
rm -rf "$(winepath -u "$appdata" 2>/dev/null)/Korrin"

start_sim() {
    "$korrsim" --link "$work/port" --dump-flash "$work/flash.txt" "$@" >"$work/korrsim.out" 2>&1 &
    sim=$!
    for _ in $(seq 50); do [ -L "$work/port" ] && break; sleep 0.1; done
    [ -L "$work/port" ] || fail "korrsim did not start"
    ln -sfn "$(readlink "$work/port")" "$com"
}

stop_sim() {
    kill -TERM "$sim"
    wait "$sim" || true
    sim=""
}

# The instrument's settings as a person would compare them: without the lines that say when
# and from where they were saved.
settings_of() {
    "$korrbsl" settings save --port "$work/port" "$work/$1.txt" >/dev/null
    grep -v '^origin-' "$work/$1.txt"
}

echo "-- another product: listed, identified, and refused before anything is erased"
start_sim --type QE8
wine "$exe" ports --all >"$work/ports.out" 2>&1 || fail "ports failed"
grep -q '^COM7 ' "$work/ports.out" || fail "COM7 is not in the port list"
wine "$exe" identify --port COM7 >"$work/identify.out" 2>&1 || fail "identify failed"
grep -q 'QE8' "$work/identify.out" || fail "identify did not name the QE8"
status=0
wine "$exe" flash --port COM7 --yes >"$work/refused.out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "flash of another product exited $status, not 1"
grep -q 'Nothing was erased' "$work/refused.out" || fail "the refusal does not say nothing was erased"
stop_sim

echo "-- update: the built-in image in the flash, the instrument's own settings back"
start_sim --firmware-version 3.55 --time-scale 10
"$korrbsl" settings save --port "$work/port" "$work/factory.txt" >/dev/null
sed 's/beep=off/beep=on/' "$work/factory.txt" >"$work/own.txt"
"$korrbsl" settings restore --port "$work/port" "$work/own.txt" >/dev/null ||
    fail "the test could not give the instrument settings of its own"
before="$(settings_of before)"
grep -q 'beep=on' <<<"$before" || fail "the instrument did not take its own settings"
wine "$exe" update --port COM7 --yes >"$work/update.out" 2>&1 || fail "update failed"
grep -q 'Successfully updated firmware' "$work/update.out" || fail "update did not say it succeeded"
after="$(settings_of after)"
[ "$before" = "$after" ] || fail "the settings differ after the update: $(diff <(echo "$before") <(echo "$after"))"
stop_sim

"$korrbsl" image dump "$work/image.txt" >/dev/null
for f in image flash; do
    srec_cat "$work/$f.txt" -ti_txt -crop 0x1100 0x10000 -fill 0xFF 0x1100 0x10000 \
        -offset -0x1100 -o "$work/$f.bin" -binary
done
cmp -s "$work/image.bin" "$work/flash.bin" || fail "the flash does not hold the built-in image"
echo "korrsim-under-wine: passed"
