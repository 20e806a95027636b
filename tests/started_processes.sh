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
