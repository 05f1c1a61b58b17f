#!/usr/bin/env bash
# Installs the working tree into a private library without touching the tree:
# several developers can build at once. Usage: tools/dev-install.sh NAME [sanitize]
# Prints the library path; use it with .libPaths() or tools/run-tests.R.
set -euo pipefail
name=${1:?name}
root=$(cd "$(dirname "$0")/.." && pwd)
base=/tmp/brenvik-$name
rm -rf "$base/tree" && mkdir -p "$base/tree" "$base/lib"
(cd "$root" && git ls-files -co --exclude-standard | tar -cf - -T -) | tar -xf - -C "$base/tree"
flags="-g -O2 -Wall -Wextra"
[ "${2:-}" = sanitize ] && flags="-g -O1 -Wall -Wextra -fsanitize=address,undefined -fno-omit-frame-pointer"
printf 'CXXFLAGS = %s\nCXX17FLAGS = %s\n' "$flags" "$flags" >"$base/Makevars"
if [ "${2:-}" = sanitize ]; then
  printf 'LDFLAGS = -fsanitize=address,undefined\n' >>"$base/Makevars"
fi
R_MAKEVARS_USER="$base/Makevars" MAKEFLAGS=-j8 \
  R CMD INSTALL --no-test-load -l "$base/lib" "$base/tree" >"$base/install.log" 2>&1 ||
  { tail -n 40 "$base/install.log" >&2; exit 1; }
grep 'warning:' "$base/install.log" >&2 || true
echo "$base/lib"
