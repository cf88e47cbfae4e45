#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs.
# Packages already present are not fetched again.
set -euo pipefail
packages=(g++ cmake make puredata-core puredata-dev)
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
