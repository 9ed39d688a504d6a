#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, when missing. Safe to run twice.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev unixodbc-dev tdsodbc libsqliteodbc
  clang libclang-rt-14-dev xvfb xauth ccache
  fonts-dejavu-core fonts-urw-base35)  # the two font sets the layout tests run under
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The program and the tests reach the target server through the ODBC driver named
# "FreeTDS"; register it when the package did not.
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  driver=$(dpkg -L tdsodbc | grep '/libtdsodbc\.so$' | head -n 1)
  entry=$(mktemp)
  printf '[FreeTDS]\nDescription=FreeTDS ODBC driver\nDriver=%s\n' "$driver" >"$entry"
  $sudo_cmd odbcinst -i -d -f "$entry"
  rm -f "$entry"
fi
