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

fail() {
    echo "with-display.sh: $*" >&2
    exit 1
}

# -displayfd picks a free display number and tells it once the server is ready. A loaded machine
# may take a while; the deadline only catches a server that will not start.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 120 -u "$fd" number || fail "Xvfb did not start"
exec {fd}>&-
export DISPLAY=":$number"

# Openbox's stock key bindings grab Print, Alt+Tab, Ctrl+Alt+arrows... for the whole screen, so
# a program under test would never see them: keep Alt+F4 = Close only. Tests may rewrite this file
# and run `openbox --reconfigure`.
export NIMO_OPENBOX_RC="$config/rc.xml"
sed '/<keyboard>/,/<\/keyboard>/c\<keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>' \
    /etc/xdg/openbox/rc.xml >"$NIMO_OPENBOX_RC"
# The command must not start before openbox manages the screen: a Qt program that connects
# earlier keeps what it saw of the window manager, and its windows may then never be exposed.
# Openbox runs the --startup command once it has taken over the screen and its existing windows.
openbox --sm-disable --config-file "$NIMO_OPENBOX_RC" --startup "touch $config/ready" \
    >/dev/null 2>&1 &
wm_pid=$!
deadline=$((SECONDS + 120))
until [[ -e "$config/ready" ]]; do
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended at start"
    ((SECONDS < deadline)) || fail "openbox did not start"
    sleep 0.05
done

"$@"
