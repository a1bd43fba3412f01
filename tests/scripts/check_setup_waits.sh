#!/usr/bin/env bash
# scripts/setup.sh against a stand-in apt-get that finds the package lock held by another process
# for a while: the install waits for dpkg's lock (apt's own timeout), the update is tried again
# while the lists' lock is held, and a failure of another kind ends the script at once.
# Usage: check_setup_waits.sh SOURCE_DIR
set -euo pipefail
setup="$1/scripts/setup.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
# Nothing is installed; sudo, where the test is not root, runs the command as it is.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
# Each call is logged; "update" fails as $FAIL says for the first $TIMES calls, each after
# $SLOW seconds (an apt that takes a while to find the lock held).
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$WORK/calls"
if [[ " $* " == *" update "* ]]; then
    count=$(grep -c ' update' "$WORK/calls")
    if ((count <= TIMES)); then
        sleep "$SLOW"
        echo "$FAIL" >&2
        exit 100
    fi
fi
exit 0
FAKE
chmod +x "$work/bin/"*
echo "demo-package" >"$work/packages.txt"

failures=0
check() {
    local name=$1 fail=$2 times=$3 slow=$4 timeout=$5 want_status=$6 want_updates=$7 want_said=$8
    rm -f "$work/calls"
    local status=0 output
    output=$(PATH="$work/bin:$PATH" WORK="$work" FAIL="$fail" TIMES="$times" SLOW="$slow" \
        NIMO_SETUP_LOCK_TIMEOUT="$timeout" bash "$setup" "$work/packages.txt" 2>&1) || status=$?
    local updates installs
    updates=$(grep -c ' update$' "$work/calls" || true)
    installs=$(grep ' install ' "$work/calls" || true)
    local problems=()
    ((status == want_status)) || problems+=("exit status $status, not $want_status")
    ((updates == want_updates)) || problems+=("$updates updates, not $want_updates")
    if ((want_status == 0)); then
        [[ "$installs" == *"-o DPkg::Lock::Timeout=$timeout"* ]] ||
            problems+=("the install does not wait for the lock: '$installs'")
    else
        [[ -z "$installs" ]] || problems+=("installed after a failed update")
    fi
    if [[ "$want_said" == yes ]]; then
        [[ "$output" == *"waiting for it to finish"* ]] || problems+=("did not say that it waits")
    else
        [[ "$output" != *"waiting for it to finish"* ]] || problems+=("said that it waits")
    fi
    if ((${#problems[@]})); then
        printf 'FAIL %s: %s\n%s\n' "$name" "${problems[*]}" "$output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

lock="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
# The timeout of 1 s still allows one retry, also when apt's first try took longer than that.
# name                                 update's error      fails slow timeout status updates said
check "no other package manager"       ""                  0     0    600     0      1       no
check "lists locked for a while"       "$lock"             2     0    600     0      3       yes
check "lists locked past the timeout"  "$lock"             9     0    1       1      2       yes
check "a slow apt past the timeout"    "$lock"             9     1.2  1       1      2       yes
check "another failure ends at once"   "E: Failed to fetch" 1    0    600     1      1       no
((failures == 0))
