#!/usr/bin/env bash
# Installs a build tree into a fresh staging folder, as a package build does, and checks the
# installed files:
#   install_and_check.sh BUILD-DIR STAGING-DIR VERSION
set -euo pipefail
build=$1
staging=$2
version=$3
rm -rf "$staging"
DESTDIR=$staging cmake --install "$build" --prefix /usr >/dev/null
exec "$(dirname "$0")/check_install.sh" "$staging/usr" "$version"
