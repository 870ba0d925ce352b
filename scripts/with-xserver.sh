#!/usr/bin/env bash
# Runs a command on a private X server: Xvfb on a free display number, one 1024x768 screen in
# 24-bit colour, no TCP, no reset. The command starts once the server answers, with DISPLAY naming it and
# QT_QPA_PLATFORM=xcb (and no WAYLAND_DISPLAY), so that Qt programs show their windows there and
# not on the desktop. The server stops when the command ends, however it ends; the command's exit
# status is this script's.
#
# Usage: scripts/with-xserver.sh [--window-manager] COMMAND [ARGUMENT...]
#   --window-manager  also runs openbox, so that windows get a frame and the focus as on a
#                     desktop; the command starts once openbox manages the screen
set -euo pipefail
# Each background job in a process group of its own: a Ctrl-C reaches this script alone, which
# hands it on to the command and stops the server only once the command has ended.
set -m
window_manager=false
if [[ ${1:-} == --window-manager ]]; then
  window_manager=true
  shift
fi
(($#)) || { echo "Usage: scripts/with-xserver.sh [--window-manager] COMMAND [ARGUMENT...]" >&2; exit 2; }

tools=(Xvfb xdpyinfo)
$window_manager && tools+=(openbox xprop)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "with-xserver.sh: $tool is missing; run scripts/install-deps.sh run test" >&2; exit 1; }
done

work=$(mktemp -d -t kovirda-xserver-XXXXXX)
xvfb_pid='' window_manager_pid='' command_pid=''
stop() {
  local pid
  for pid in $command_pid $window_manager_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $command_pid $window_manager_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT
# Before the command runs, a signal ends this script (and the EXIT trap the server); after, it goes
# to the command, which ends as it would have without this script around it.
on_signal() {  # SIGNAL EXIT_STATUS
  [[ -n $command_pid ]] || exit "$2"
  kill -"$1" -- "-$command_pid" 2>/dev/null || true
}
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP

# Polls a command until it succeeds, while the server (and the window manager) live; a busy
# machine only makes this slower.
wait_for() {
  local what=$1 pid
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    for pid in $xvfb_pid $window_manager_pid; do kill -0 "$pid" 2>/dev/null || break 2; done
    sleep 0.1
  done
  echo "with-xserver.sh: $what did not come up" >&2
  cat "$work"/*.log >&2
  return 1
}

# Xvfb picks a free display number and writes it to us once it takes connections. It keeps its
# state when its last client leaves (-noreset): a reset then would turn away a client arriving
# just after, such as the window manager after the check that the server answers.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for "the X server" test -s "$work/display"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
wait_for "the X server" xdpyinfo >/dev/null 2>&1

if $window_manager; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  window_manager_pid=$!
  wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
fi

"$@" <&0 &  # keeping this script's standard input, which a background job would not
command_pid=$!
# A trapped signal cuts a wait short: wait again until the command has really ended.
while :; do
  status=0
  wait "$command_pid" || status=$?
  kill -0 "$command_pid" 2>/dev/null || break
done
command_pid=
exit "$status"
