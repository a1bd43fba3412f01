#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh Xvfb server that runs openbox, then stops both.
set -euo pipefail

xvfb_pid=
wm_pid=
config=$(mktemp -d)
cleanup() {
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$config"
}
trap cleanup EXIT

# -displayfd picks a free display number and tells it once the server is ready.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$fd" number
exec {fd}>&-
export DISPLAY=":$number"

# Openbox's stock key bindings grab Print, Alt+Tab, Ctrl+Alt+arrows... for the whole screen, so
# a program under test would never see them: keep Alt+F4 = Close only. Tests may rewrite this file
# and run `openbox --reconfigure`.
export NIMO_OPENBOX_RC="$config/rc.xml"
sed '/<keyboard>/,/<\/keyboard>/c\<keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>' \
    /etc/xdg/openbox/rc.xml >"$NIMO_OPENBOX_RC"
openbox --sm-disable --config-file "$NIMO_OPENBOX_RC" >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

"$@"
