#!/usr/bin/env bash
# Builds the Debian package from the build tree, installs it with dpkg into a scratch root (never
# the machine's own) and checks what apt-get would install: the file list, the dependencies, no
# install scripts, that the installed program opens its window on $DISPLAY, and that removing
# the package leaves nothing behind.
# Usage: check_deb_package.sh BUILD_DIR
set -euo pipefail
build=$1
: "${DISPLAY:?needs an X display, for example through scripts/with-display.sh}"

scratch=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/out/nimo_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single nimo_*.deb"; exit 1; }
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == nimo ]] || fail "package name is $(dpkg-deb -f "$deb" Package)"
# dpkg and apt show the changelog entry of the installed version.
version=$(dpkg-deb -f "$deb" Version)
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/nimo/changelog.Debian.gz | gzip -dc | sed -n 1p)
[[ $entry == "nimo ($version) "* ]] || fail "the changelog's newest entry '$entry' is not version $version"
# Names only, without version constraints or alternatives.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | awk '{ print $1 }' | sort -u)
for needed in libqt6widgets6 qt6-qpa-plugins fonts-liberation2 fonts-dejavu-core; do
    grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(dpkg-deb -f "$deb" Depends)"
done

[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-wayland* ]] ||
    fail "Recommends lacks qt6-wayland: $(dpkg-deb -f "$deb" Recommends)"

# Without maintainer scripts or conffiles, removing the package removes everything it brought.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | paste -sd' ')
[[ $control == "control md5sums" ]] || fail "control archive holds: $control"

# An empty dpkg database of its own; the dependencies are this machine's, outside that root.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
in_root() { # dpkg arguments...
    PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --log="$root/var/log/dpkg.log" \
        --force-not-root --force-depends "$@" >>"$scratch/dpkg.log" 2>&1 ||
        { cat "$scratch/dpkg.log"; exit 1; }
}
package_files() { (cd "$root" && find . ! -type d ! -path './var/*' | sed 's|^\./||' | sort); }
in_root --install "$deb"
files=$(package_files)
expected="usr/bin/nimo
usr/share/applications/org.example.nimo.desktop
usr/share/doc/nimo/changelog.Debian.gz
usr/share/doc/nimo/copyright
usr/share/icons/hicolor/32x32/apps/org.example.nimo.png
usr/share/icons/hicolor/scalable/apps/org.example.nimo.svg
usr/share/man/man1/nimo.1.gz
usr/share/metainfo/org.example.nimo.metainfo.xml"
[[ $files == "$expected" ]] || fail "package files differ from the expected list:
$(diff <(echo "$expected") <(echo "$files") || true)"

# Built as Debian builds programs (dpkg-buildflags, hardening=+all), stripped as it strips them.
program=$root/usr/bin/nimo
[[ $(readelf -hW "$program") == *"Type:"*"DYN (Position-Independent Executable"* ]] ||
    fail "the program is not a position-independent executable"
flags=$(readelf -dW "$program")
[[ $flags == *"(FLAGS)"*BIND_NOW* && $flags == *"(FLAGS_1)"*NOW* ]] ||
    fail "the program binds its symbols lazily (no -z now)"
[[ $(readelf -lW "$program") == *GNU_RELRO* ]] ||
    fail "the program has no read-only relocations (-z relro)"
[[ $(readelf --dyn-syms -W "$program") == *__stack_chk_fail* ]] ||
    fail "the program has no stack protector"
sections=$(readelf -SW "$program")
for unneeded in .symtab .comment '.note '; do
    [[ $sections != *" $unneeded"* ]] || fail "the packaged program keeps its section ${unneeded% }"
done
# What the binary cannot show for certain (a fortified call only appears where the compiler knows
# a buffer's size; Debian 12's start files carry no control-flow marks): every file of the
# program's was compiled with those flags.
python3 - "$build/compile_commands.json" <<'PYTHON' || fail "sources compiled without the hardening flags"
import json, re, sys
wanted = ["-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-fcf-protection"]
program = re.compile(r"/(app|main_window|about_window|richtext)/")
bad = [entry["file"] for entry in json.load(open(sys.argv[1]))
       if program.search(entry["file"]) and "/tests/" not in entry["file"]
       and not all(flag in entry["command"].split() for flag in wanted)]
print("\n".join(bad))
sys.exit(1 if bad else 0)
PYTHON
# lintian, less what only a package in Debian's archive can have: the first upload closes the
# bug that asked for the package.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
        >"$scratch/lintian.log" 2>&1 ||
        fail "lintian reports errors or warnings: $(grep -v 'root privileges' "$scratch/lintian.log")"
else
    fail "lintian is not installed (scripts/packages-test.txt)"
fi

# The program as the menu starts it: its own environment, nothing of the caller's Qt settings.
mkdir -p "$scratch/home" "$scratch/cwd" "$scratch/runtime"
chmod 700 "$scratch/runtime"
(cd "$scratch/cwd" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$scratch/home" \
    XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb "$root/usr/bin/nimo") &
pid=$!
# NIMO_TIMEOUT_SCALE (set by CTest) stretches the deadline on a slow build or a busy machine.
wait=$((20 * ${NIMO_TIMEOUT_SCALE:-1}))
window=$(timeout "$wait" xdotool search --sync --pid "$pid" --name '^  NiMO$' | head -n1) || true
if [[ -z $window ]]; then
    fail "the installed program showed no window '  NiMO' within $wait s"
else
    # xdotool matches without regard to case: compare the caption exactly.
    caption=$(xdotool getwindowname "$window")
    [[ $caption == "  NiMO" ]] || fail "window caption is '$caption'"
    # Desktops on X11 match the window to its menu entry through WM_CLASS.
    wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
    startup_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/org.example.nimo.desktop")
    [[ $wm_class == "$startup_class" ]] ||
        fail "window class '$wm_class' differs from the entry's StartupWMClass '$startup_class'"
fi
kill -0 "$pid" 2>/dev/null || fail "the installed program exited early"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

in_root --remove nimo
left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path './var/*')
[[ -z $left ]] || fail "removing the package left: $left"

exit $((failures > 0))
