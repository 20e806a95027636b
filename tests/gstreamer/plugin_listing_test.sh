#!/usr/bin/env bash
# gst-inspect-1.0 finds the element in the build tree's plugin folder and says nothing on
# standard error; its description of the element holds no warning.
#   plugin_listing_test.sh <plugin folder> <work dir>
set -euo pipefail
plugins=$1 work=$2
mkdir -p "$work"
export GST_PLUGIN_PATH=$plugins GST_REGISTRY_1_0=$work/inspect-registry.bin
fail() { echo "FAIL: $*" >&2; exit 1; }

timeout 60 gst-inspect-1.0 keyfade >"$work/inspect.out" 2>"$work/inspect.err" ||
  { cat "$work/inspect.err" >&2; fail "gst-inspect-1.0 keyfade failed"; }
[ ! -s "$work/inspect.err" ] || { cat "$work/inspect.err" >&2; fail "gst-inspect-1.0 wrote to standard error"; }
if grep -iE 'warning|critical' "$work/inspect.out"; then fail "gst-inspect-1.0 warns"; fi
grep -q "Filename *$plugins/libgstkeyfade.so" "$work/inspect.out" || fail "not the build tree's plugin"
for property in key key-type tolerance curve invert combine unblend levels-black levels-white \
                grow choke feather keys threads screen; do
  grep -qE "^  $property +:" "$work/inspect.out" || fail "no property $property"
done
# The key colour reads in hex, with the ARGB form that videotestsrc and compositor give.
key=$(sed -n '/^  key  *:/,/^  [a-z]/p' "$work/inspect.out")
grep -q '0xAARRGGBB' <<<"$key" || fail "the key's description names no 0xAARRGGBB form: $key"
grep -qE 'default 0x[0-9a-f]{6}' <<<"$key" || fail "the key's default is not given in hex: $key"
# What the element does, in a GStreamer user's words, and an author one can write to.
description=$(grep -E '^  Description ' "$work/inspect.out") || fail "no description"
if grep -q 'keyfade-batch' <<<"$description"; then fail "the description names keyfade-batch: $description"; fi
author=$(grep -E '^  Author ' "$work/inspect.out") || fail "no author"
if grep -qiE 'example\.(org|com)' <<<"$author"; then fail "the author's address is a placeholder: $author"; fi
# The plugin as a whole, as GStreamer's own checks read it.
timeout 60 gst-inspect-1.0 --print-plugin-auto-install-info "$plugins/libgstkeyfade.so" \
  >"$work/plugin.out" 2>"$work/plugin.err" || fail "gst-inspect-1.0 could not read the plugin"
grep -qx 'element-keyfade' "$work/plugin.out" || fail "the plugin names no element keyfade"
[ ! -s "$work/plugin.err" ] || { cat "$work/plugin.err" >&2; fail "gst-inspect-1.0 warns on the plugin"; }
