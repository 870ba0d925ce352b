#!/usr/bin/env bash
# Takes docs/screenshot.png from the real window: on a private X server with a window manager
# (scripts/with-xserver.sh), runs the program on a small sample "adatok.dat" in a temporary folder,
# and captures the window with its frame.
#
# Usage: scripts/screenshot.sh [PROGRAM [OUTPUT.png]]   (defaults: build/kovirda, docs/screenshot.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The whole of it runs on the private X server: this script again, inside scripts/with-xserver.sh.
if [[ -z ${KOVIRDA_SCREENSHOT_ON_XSERVER:-} ]]; then
  KOVIRDA_SCREENSHOT_ON_XSERVER=1 exec "$root/scripts/with-xserver.sh" --window-manager "$0" "$@"
fi
unset KOVIRDA_SCREENSHOT_ON_XSERVER
program=$(realpath "${1:-$root/build/kovirda}")
output=$(realpath -m "${2:-$root/docs/screenshot.png}")

work=$(mktemp -d -t kovirda-screenshot-XXXXXX)
program_pid=
cleanup() {
  [[ -z $program_pid ]] || kill "$program_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a command until it succeeds; a busy machine only makes this slower.
wait_for() {
  local what=$1; shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  echo "screenshot.sh: timed out waiting for $what" >&2
  return 1
}

# Two people, as the program stores them: 212-byte records, text in Windows-1250.
mkdir "$work/folder"
/usr/bin/python3 - "$work/folder/adatok.dat" <<'PY'
import struct, sys

def text(value, capacity):
    data = value.encode("cp1250")
    return bytes([len(data)]) + data.ljust(capacity, b"\0")

people = [
    ("Kovács Éva", "Budapest", "Petőfi u. 12, 3/4", "06 1 234 5678", 412000),
    ("Szabó Gergő", "Debrecen", "Kossuth tér 5", "06 52 987 654", 385500),
]
with open(sys.argv[1], "wb") as out:
    for name, city, address, phone, salary in people:
        record = (text(name, 50) + text(city, 80) + text(address, 50) + text(phone, 20)
                  + struct.pack("<i", salary) + b"\1" + b"\0" * 3)
        assert len(record) == 212
        out.write(record)
PY

export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
unset QT_SCALE_FACTOR

(cd "$work/folder" && exec "$program") >/dev/null 2>&1 &
program_pid=$!
window_id() { xwininfo -name Kovirda 2>/dev/null | awk '/Window id:/ { print $4 }'; }
wait_for "the window" sh -c "xwininfo -name Kovirda 2>/dev/null | grep -q 'IsViewable'"
window=$(window_id)

# The window is drawn once it is mapped; take shots until two in a row agree.
capture() { import -silent -window "$window" -frame -strip "png:$1"; }
capture "$work/previous.png"
for _ in $(seq 100); do
  sleep 0.2
  capture "$work/shot.png"
  if cmp -s "$work/previous.png" "$work/shot.png"; then break; fi
  mv "$work/shot.png" "$work/previous.png"
done
[[ -s "$work/shot.png" ]] || { echo "screenshot.sh: the window never settled" >&2; exit 1; }

mkdir -p "$(dirname "$output")"
cp "$work/shot.png" "$output"
echo "Wrote $output"
