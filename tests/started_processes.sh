# Sourced by the tests' shell scripts: the processes a script starts, ended by their ids
# when it exits however it exits. A script adds each one's id to `started` (the first ends
# first). The list is the script's own, not a function's: the EXIT trap runs after a
# function has returned, when its local variables are gone.
started=()
# Running, not a zombie that its parent has yet to collect.
running() {
  local state
  state=$(sed -E 's/^[0-9]+ \(.*\) (.).*/\1/' "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}
end_started() {
  local pid
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=0
    for pid in "${started[@]}"; do running "$pid" && alive=1; done
    [ "$alive" = 1 ] || return 0
    sleep 0.1
  done
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}
trap end_started EXIT

# Starts Xvfb with one screen of `size` (WxHxDEPTH) and exports DISPLAY once it takes
# connections. Xvfb picks a free display itself and writes its number to `numberFile` then;
# -noreset keeps it from resetting (and refusing connections a moment) when a client leaves.
# Calls the script's `fail` when no display comes up within 10 s.
start_xvfb() {
  local numberFile=$1 size=$2 display
  : >"$numberFile"
  Xvfb -displayfd 3 -noreset -screen 0 "$size" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 100); do [ -s "$numberFile" ] && break; sleep 0.1; done
  display=$(tr -dc 0-9 <"$numberFile")
  [ -n "$display" ] || fail "no X display came up"
  export DISPLAY=:$display
}
