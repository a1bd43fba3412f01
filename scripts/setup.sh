#!/usr/bin/env bash
# Installs the Debian packages listed in the given files that are not installed yet.
# Usage: scripts/setup.sh scripts/packages-build.txt [more lists...]
set -euo pipefail

wanted=()
for list in "$@"; do
    while read -r package _; do
        [[ -z "$package" || "$package" == \#* ]] && continue
        wanted+=("$package")
    done <"$list"
done

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null ||
        { echo "setup.sh: installing needs root: run this as root, or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
# Passed on the command line: sudo drops the caller's environment, and debconf would then ask
# its questions on the terminal. Another package manager at work (an update running in the
# background, another install) holds dpkg's lock: apt waits for it up to the timeout and says so.
lock_timeout=${NIMO_SETUP_LOCK_TIMEOUT:-600}
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_timeout")

# "update" takes the package lists' lock, which apt does not wait for: it is tried again every
# 5 s while another process holds that lock, up to the timeout. The tries are counted rather than
# the clock read, so a short timeout still gets its one retry however the seconds fall.
update() {
    local retries=$(((lock_timeout + 4) / 5)) log said=
    log=$(mktemp)
    until "${sudo[@]}" "${apt[@]}" update 2>&1 | tee "$log"; do
        if ! grep -q 'Could not get lock' "$log" || ((retries-- <= 0)); then
            rm -f "$log"
            return 1
        fi
        if [[ -z "$said" ]]; then
            echo "setup.sh: another package manager is running; waiting for it to finish" \
                "(up to ${lock_timeout} s)"
            said=1
        fi
        sleep 5
    done
    rm -f "$log"
}

update
"${sudo[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
