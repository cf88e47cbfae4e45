#!/usr/bin/env bash
# An install while another process holds dpkg's front-end lock the way apt does: with a
# limit shorter than the hold, apt_get gives up and says why; with the default limit it
# says it is waiting, waits, and installs once the lock is free. The lock is held for a
# few seconds only (other apt runs on the machine wait as long). Needs root and g++.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/packages.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O1 -o "$work/hold_apt_lock" tests/platforms/hold_apt_lock.cpp
lock=/var/lib/dpkg/lock-frontend
hold=4
failed=0
# Another run first: the hold starts on a free lock.
WAVETROVE_APT_LOCK_TIMEOUT=600 with_apt_lock true
"$work/hold_apt_lock" "$lock" "$hold" >"$work/holder.out" &
holder=$!
until [ -s "$work/holder.out" ]; do
  kill -0 "$holder" 2>/dev/null || { echo "apt_lock: the holder could not take $lock"; exit 1; }
  sleep 0.1
done
held_at=$SECONDS
# An already installed package, not upgraded: apt takes the lock and changes nothing.
install() { apt_get install -y -qq --no-install-recommends --no-upgrade dpkg >/dev/null; }

if (apt_lock_limit=1 install) 2>"$work/short.err"; then
  echo "apt_lock: with a limit of 1 s the install went ahead while the lock was held"; failed=1
elif ! grep -q "still held by process $holder (hold_apt_lock) after 1 s" "$work/short.err"; then
  echo "apt_lock: with a limit of 1 s the install failed without saying why:"; cat "$work/short.err"; failed=1
else
  echo "apt_lock: a limit of 1 s: gave up, naming the holder"
fi

if ! install 2>"$work/long.err"; then
  echo "apt_lock: the install failed although the lock was let go within the limit:"; cat "$work/long.err"; failed=1
elif ! grep -q "waiting for apt's lock, held by process $holder (hold_apt_lock)" "$work/long.err"; then
  echo "apt_lock: the install did not say that it waited:"; cat "$work/long.err"; failed=1
elif ! grep -q "letting go" "$work/holder.out"; then
  echo "apt_lock: the install ran while the lock was still held"; failed=1
else
  echo "apt_lock: the default limit ($apt_lock_limit s): said it was waiting, installed $((SECONDS - held_at)) s after a hold of $hold s began"
fi
wait "$holder"
exit $failed
