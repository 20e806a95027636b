#!/usr/bin/env bash
# The Debian package and the installed tree, checked as a user would meet them.
#   package_test.sh <check> <source dir> <build dir> <work dir>
# `unpack` builds the package with CPack and unpacks it into <work dir>/root; every other
# check works on what it left there. CPACK and CMAKE name the tools of the build's CMake.
set -euo pipefail
check=$1 source=$2 build=$3 work=$4
root=$work/root
bin=$root/usr/bin
programs=(pimbrel-host keyfade keyfade-batch)

fail() { echo "FAIL: $*" >&2; exit 1; }

# The processes a check starts, ended by their ids when the script exits however it exits.
source "$source/tests/started_processes.sh"

# Every file and link a tree holds, one relative path a line, sorted.
tree_files() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); }

# The options an --help text defines: the leading -x and --long of its indented lines.
help_options() {
  sed -n -E 's/^ {1,4}(-[^ ].*)/\1/p' | grep -oE '(^|, )--?[A-Za-z][A-Za-z-]*' | sed -E 's/^, //' | LC_ALL=C sort -u
}

check_unpack() {
  rm -rf "$work"
  mkdir -p "$work/deb" "$root"
  "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
  local debs=("$work"/deb/*.deb)
  [ -f "${debs[0]}" ] || fail "cpack left no .deb"
  local deb
  for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
  local version
  version=$(sed -n -E 's/^project\(keyfade VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
  [ -f "$work/deb/keyfade_${version}_amd64.deb" ] || fail "no keyfade_${version}_amd64.deb in $work/deb"
  for p in "${programs[@]}"; do [ -x "$bin/$p" ] || fail "the package has no usr/bin/$p"; done
}

# The installed batch tool keys the sample byte for byte as the build tree's does.
check_batch() {
  local out=$work/batch
  rm -rf "$out" && mkdir -p "$out"
  local -a cases=(
    "--pick 300,200 --tolerance 200"
    "--key #20a040 --type hsv --curve --invert"
    "--pick 10,10 --sample 5 --type h --combine min --mask"
  )
  local i=0 c
  for c in "${cases[@]}"; do
    read -r -a options <<<"$c"
    "$bin/keyfade-batch" "$source/assets/coffee.png" -o "$out/installed$i.png" "${options[@]}" ||
      fail "installed keyfade-batch failed on: $c"
    "$build/bin/keyfade-batch" "$source/assets/coffee.png" -o "$out/built$i.png" "${options[@]}" ||
      fail "built keyfade-batch failed on: $c"
    cmp "$out/installed$i.png" "$out/built$i.png" || fail "the installed and the built tool differ on: $c"
    i=$((i + 1))
  done
}

# The installed Python package, alone on the path, keys the sample as the built tool does.
check_python() {
  local out=$work/python
  rm -rf "$out" && mkdir -p "$out"
  [ -f "$work/deb/python3-keyfade_$(sed -n -E 's/^project\(keyfade VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")_amd64.deb" ] ||
    fail "no python3-keyfade package"
  "$build/bin/keyfade-batch" "$source/assets/coffee.png" -o "$out/built.png" --pick 300,200 --type hsv --invert ||
    fail "built keyfade-batch failed"
  /usr/bin/python3 -I -B -c '
import sys
sys.path.insert(0, sys.argv[1])
import keyfade
assert keyfade.__file__.startswith(sys.argv[1]), keyfade.__file__
keyfade.key_file(sys.argv[2], sys.argv[3], pick=(300, 200), type="hsv", invert=True)
' "$root/usr/lib/python3/dist-packages" "$source/assets/coffee.png" "$out/installed.png" || fail "the installed package did not key the sample"
  cmp "$out/installed.png" "$out/built.png" || fail "the installed package and the built tool differ"
}

# The Krita plug-in's package puts it where Krita finds every user's plug-ins, needs the Python
# package of the same version, and its modules import with the installed package alone.
check_krita() {
  local version deb
  version=$(sed -n -E 's/^project\(keyfade VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
  deb=$work/deb/krita-keyfade_${version}_all.deb
  [ -f "$deb" ] || fail "no krita-keyfade_${version}_all.deb"
  local plugins=$root/usr/share/krita/pykrita
  [ -f "$plugins/kritapykrita_keyfade_krita.desktop" ] || fail "no plug-in entry in $plugins"
  grep -qx 'X-KDE-Library=keyfade_krita' "$plugins/kritapykrita_keyfade_krita.desktop" ||
    fail "the plug-in entry names another module"
  dpkg-deb -f "$deb" Depends | grep -qF "python3-keyfade (= $version)" ||
    fail "krita-keyfade does not depend on python3-keyfade $version"
  /usr/bin/python3 -I -B -c '
import sys
sys.path[:0] = sys.argv[1:3]
import keyfade, keyfade_krita
from keyfade_krita import dialog_values
assert keyfade_krita.__file__.startswith(sys.argv[2]), keyfade_krita.__file__
assert keyfade.__file__.startswith(sys.argv[1]), keyfade.__file__
assert dialog_values.keywords(dialog_values.defaults())["invert"]
' "$root/usr/lib/python3/dist-packages" "$plugins" || fail "the installed plug-in does not import"
}

# The installed host, on a display of its own and a private bus, starts the installed
# filter from its Filter menu, and the filter's window comes up attached.
check_host() {
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$0" host "$source" "$build" "$work"
  fi
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || fail "needs Xvfb and xdotool"
  local home=$work/host-home
  rm -rf "$home" && mkdir -p "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
  export XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY

  start_xvfb "$work/display" 1280x800x24
  xdotool getmouselocation >/dev/null 2>&1 || fail "no X display came up"

  # Given two files, as a file manager may, it opens the first and names the other.
  "$bin/pimbrel-host" "$source/assets/coffee.png" "$work/second.png" >"$work/host.log" 2>&1 &
  local host=$!
  started=("$host" "${started[@]}")
  local window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name 'coffee.png' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    kill -0 "$host" 2>/dev/null || { cat "$work/host.log" >&2; fail "the installed host ended"; }
    sleep 0.1
  done
  [ -n "$window" ] || fail "the host's window did not appear"
  grep -qF "not opened: $work/second.png" "$work/host.log" || { cat "$work/host.log" >&2; fail "the host did not name the file it left"; }

  # The Filter menu by its mnemonic, then its one entry.
  local panel=""
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$window" key --delay 100 alt+l sleep 0.5 key Return 2>/dev/null || true
    for _ in $(seq 100); do
      panel=$(xdotool search --onlyvisible --name '^Color key to alpha$' 2>/dev/null | head -n1) && [ -n "$panel" ] && break
      sleep 0.1
    done
    [ -n "$panel" ] && break
  done
  [ -n "$panel" ] || { cat "$work/host.log" >&2; fail "the filter's window did not appear"; }

  local pid exe
  pid=$(xdotool getwindowpid "$panel") || fail "the filter's window names no process"
  # The host's own message box bears the same title when the filter cannot be started.
  [ "$pid" != "$host" ] || { cat "$work/host.log" >&2; fail "the host could not start the filter"; }
  started=("$pid" "${started[@]}")
  exe=$(readlink -f "/proc/$pid/exe")
  [ "$exe" = "$(readlink -f "$bin/keyfade")" ] || fail "the host started $exe, not the installed filter"
  # Attached: the filter has switched the host's alpha on and serves its panel on the bus.
  busctl --user introspect "$(busctl --user list --no-legend | awk -v p="$pid" '$2 == p && $1 ~ /^:/ {print $1; exit}')" \
    /Keyfade_Panel >/dev/null 2>&1 || fail "the filter serves no panel on the bus"
}

# desktop-file-validate, appstreamcli and lintian find no error.
check_validate() {
  local desktop
  desktop=$(ls "$root"/usr/share/applications/*.desktop)
  desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
  grep -q '^Categories=Graphics;2DGraphics;RasterGraphics;$' "$desktop" || fail "the desktop entry's categories"
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
  local report=$work/lintian.txt
  lintian --pedantic --display-info "$work"/deb/*.deb >"$report" 2>&1 || true
  grep -E '^[WE]: ' "$report" >&2 || true
  if grep -qE '^E: ' "$report"; then fail "lintian reports errors"; fi
  # The programs and the plug-in are built hardened (PIE, RELRO bound now, FORTIFY).
  if grep -E ': hardening-' "$report" >&2; then fail "lintian finds a program without hardening"; fi
}

# Each page renders without a warning and names every option its program's --help gives.
check_man() {
  local p page text options missing
  for p in "${programs[@]}"; do
    page=$root/usr/share/man/man1/$p.1.gz
    [ -f "$page" ] || fail "no page for $p"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E ascii -l "$page" 2>"$work/man-$p.err") || fail "man -l $p"
    [ ! -s "$work/man-$p.err" ] || { cat "$work/man-$p.err" >&2; fail "man -l warns on $p"; }
    options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$bin/$p" --help | help_options)
    [ -n "$options" ] || fail "$p --help lists no option"
    missing=$(comm -23 <(echo "$options") <(grep -oE -- '--?[A-Za-z][A-Za-z-]*' <<<"$text" | LC_ALL=C sort -u))
    [ -z "$missing" ] || fail "the page of $p lacks: $missing"
  done
}

# The completion offers exactly the options that --help lists, and the fixed values.
check_completion() {
  local script=$root/usr/share/bash-completion/completions/keyfade-batch
  [ -f /usr/share/bash-completion/bash_completion ] || fail "needs bash-completion"
  complete_words() {
    bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
             COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             _keyfade_batch keyfade-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
             printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$script" "$@"
  }
  local expected
  expected=$("$bin/keyfade-batch" --help | help_options)
  [ "$(complete_words keyfade-batch -)" = "$expected" ] || fail "the completion's options differ from --help"
  [ "$(complete_words keyfade-batch --type '')" = "$(printf '%s\n' h h-wrap hsv hsv-wrap rgb s v)" ] || fail "--type values"
  [ "$(complete_words keyfade-batch a.png --combine m)" = "$(printf '%s\n' min multiply)" ] || fail "--combine values"
}

# The package's GStreamer plugin loads from its system folder and keys frames byte for byte
# as the installed keyfade-batch --raw keys the same frames.
check_gstreamer() {
  local plugins
  plugins=$root$(pkg-config --variable=pluginsdir gstreamer-1.0)
  [ -f "$plugins/libgstkeyfade.so" ] || fail "the package has no libgstkeyfade.so in GStreamer's plugin folder"
  local out=$work/gstreamer
  rm -rf "$out" && mkdir -p "$out"
  export GST_PLUGIN_PATH=$plugins GST_REGISTRY_1_0=$out/registry.bin
  timeout 60 gst-inspect-1.0 keyfade >"$out/inspect.txt" || fail "gst-inspect-1.0 keyfade"
  grep -q "Filename *$plugins/libgstkeyfade.so" "$out/inspect.txt" ||
    fail "gst-inspect-1.0 did not find the installed plugin in $plugins"
  local frames="videotestsrc num-buffers=3 pattern=smpte ! video/x-raw,format=RGBA,width=64,height=48"
  # shellcheck disable=SC2086
  timeout 60 gst-launch-1.0 -q $frames ! filesink location="$out/frames.raw" || fail "gst-launch-1.0"
  # shellcheck disable=SC2086
  timeout 60 gst-launch-1.0 -q $frames ! keyfade screen=false key=0x00ff00 key-type=hsv invert=true \
    ! filesink location="$out/keyed.raw" || fail "the installed plugin did not key"
  "$bin/keyfade-batch" --raw 64x48 --key 0,255,0 --type hsv --invert <"$out/frames.raw" >"$out/batch.raw" ||
    fail "keyfade-batch --raw"
  cmp "$out/keyed.raw" "$out/batch.raw" || fail "the plugin and keyfade-batch --raw differ"
}

# cmake --install gives the files the packages hold, no more and no fewer.
check_install_tree() {
  local prefix=$work/prefix
  rm -rf "$prefix"
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix/usr" >/dev/null || fail "cmake --install"
  diff <(tree_files "$prefix") <(tree_files "$root") || fail "cmake --install and the package differ"
}

"check_${check//-/_}"
