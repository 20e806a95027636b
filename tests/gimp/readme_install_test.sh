#!/usr/bin/env bash
# The README's commands that install the plug-in for a user, run as written in a home where
# GIMP has never run: GIMP then sets up its own folders and finds the plug-in.
#   readme_install_test.sh <README.md> <built plug-in> <work dir>
set -euo pipefail
readme=$1 plugin=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work/home"
export HOME=$work/home
unset GIMP2_DIRECTORY XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME DISPLAY
export TMPDIR=$work

# The indented block after "Install it for your user" in the GIMP section. awk reads to the
# end: leaving early would end sed's writes with SIGPIPE, which pipefail makes a silent failure.
sed -n '/^## Use it in GIMP/,/^## /p' "$readme" |
  awk '/Install it for your user/ { found = 1 } found && !done && /^    / { print; block = 1; next }
       block { done = 1 }' | sed 's/^    //' >"$work/commands"
[ -s "$work/commands" ] || fail "no install commands in the README's GIMP section"
grep -q 'gimptool-2.0 --install-bin build/gimp-plug-ins/keyfade-gimp/keyfade-gimp' "$work/commands" ||
  fail "the README does not install the built plug-in: $(cat "$work/commands")"
sed -i "s#build/gimp-plug-ins/keyfade-gimp/keyfade-gimp#$plugin#" "$work/commands"
(cd "$work" && timeout 120 bash -e commands) >"$work/install.out" 2>&1 ||
  { cat "$work/install.out" >&2; fail "the README's commands failed"; }

timeout 120 gimp-console-2.10 -i -d -f -b '(gimp-message (if (defined? (quote plug-in-keyfade2)) "keyfade found" "keyfade missing"))' \
  -b '(gimp-quit 0)' >"$work/gimp.out" 2>&1 || { cat "$work/gimp.out" >&2; fail "GIMP did not start"; }
if grep -q 'GIMP-Error' "$work/gimp.out"; then cat "$work/gimp.out" >&2; fail "GIMP could not set up its folders"; fi
profile=$HOME/.config/GIMP/2.10
for folder in brushes gradients patterns plug-ins; do
  [ -d "$profile/$folder" ] || fail "GIMP's folder $profile/$folder is missing"
done
grep -q 'keyfade found' "$work/gimp.out" || { cat "$work/gimp.out" >&2; fail "GIMP did not find the plug-in"; }
