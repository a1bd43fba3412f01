#!/usr/bin/env bash
# Installs the build into a scratch root, as `cmake --install` does for users, and checks what
# a desktop needs from it: a valid menu entry whose icon and program exist, and software-centre
# metadata that validates and names the release being built.
# Usage: check_installed_files.sh BUILD_DIR SOURCE_DIR PROJECT_VERSION
set -euo pipefail
build=$1 source=$2 version=$3
id=org.example.nimo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix /usr >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }
share=$scratch/usr/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
key() { sed -n "s/^$1=//p" "$desktop"; }

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
# The tree check also finds the desktop entry the metainfo launches.
appstreamcli validate-tree --no-net "$scratch" || fail "appstreamcli rejects the installed tree"

[[ $(key Name) == NiMo ]] || fail "Name is '$(key Name)'"
[[ -n $(key Comment) ]] || fail "no Comment"
for category in Utility TextEditor; do
    [[ ";$(key Categories)" == *";$category;"* ]] || fail "Categories lack $category: $(key Categories)"
done
# The program takes no file argument, so the menu must not offer to pass one.
exec_line=$(key Exec)
[[ $exec_line == nimo ]] || fail "Exec is '$exec_line', expected the bare program"
[[ -x $scratch/usr/bin/$exec_line ]] || fail "Exec names $exec_line, not installed in bin/"

# A plain install writes only what belongs under its prefix: Debian's changelog and copyright
# file go into the package alone.
for debian_only in changelog.Debian.gz copyright; do
    [[ ! -e $share/doc/nimo/$debian_only ]] || fail "cmake --install wrote the Debian file $debian_only"
done

icon=$(key Icon)
png=$share/icons/hicolor/32x32/apps/$icon.png
svg=$share/icons/hicolor/scalable/apps/$icon.svg
if [[ -f $png ]]; then
    # PNG signature, then the IHDR chunk's width and height as 4-byte big-endian numbers.
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
    [[ $size == 32x32 ]] || fail "$icon.png is $size, filed under 32x32"
else
    fail "no icon $icon.png in hicolor/32x32/apps"
fi
grep -q '<svg' "$svg" 2>/dev/null || fail "no SVG icon $icon.svg in hicolor/scalable/apps"

# Wayland desktops match the window to its menu entry by this name.
grep -q "setDesktopFileName(QStringLiteral(\"$id\"))" "$source/app/main.cpp" ||
    fail "app/main.cpp does not set the desktop file name $id"

# The manual page as lintian checks it: man and groff render it without a warning.
manual=$share/man/man1/nimo.1.gz
if [[ -f $manual ]]; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "the manual page renders with warnings: $warnings"
else
    fail "no manual page nimo.1.gz in man1"
fi

newest=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[[ $newest == "$version" ]] || fail "newest release in the metainfo is '$newest', the build is $version"

exit $((failures > 0))
