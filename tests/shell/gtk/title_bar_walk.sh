#!/usr/bin/env bash
# The page's own title bar on the real window, pressed with a real pointer
# under a window manager: drag, quick click, maximise and restore (button and
# double click), minimise, close. Run inside an X server (xvfb-run):
#   title_bar_walk.sh <program> <scratch folder>
# Prints one line per check; exits non-zero at the first that fails.
set -u
program=$1
dir=$2
report=$dir/hold.json
log=$dir/program.log

fail() {
  echo "fail - $*"
  echo "--- program output:"
  cat "$log" 2>/dev/null
  exit 1
}
ok() { echo "ok - $*"; }

# Polls a test for up to $1 seconds.
within() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

openbox >/dev/null 2>&1 &
wm=$!
within 30 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "the window manager did not start"
trap 'kill $wm 2>/dev/null; [[ -n ${app:-} ]] && kill $app 2>/dev/null' EXIT

mkdir -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/game"
HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache TMPDIR=$dir \
  "$program" --shell-smoke-hold="$report" --minecraft-dir "$dir/game" \
  --version-url http://127.0.0.1:9/version.txt --archive-url http://127.0.0.1:9/archive.zip >"$log" 2>&1 &
app=$!

# A loaded machine paints the first page slowly.
within 180 test -s "$report" || fail "the page reported nothing"
win=$(xdotool search --sync --onlyvisible --name '^ZiduravaduRER Setup$' | head -1)
[[ -n $win ]] || fail "no window"
for name in drag Minimize Maximize Close; do
  grep -q "^$name " "$report.targets" || fail "the page shows no $name control"
done

# target <name>: the screen point of a title-bar control, from its place
# relative to the middle of the window's top edge.
target() {
  local dx y
  read -r dx y < <(awk -v name="$1" '$1 == name { print $2, $3 }' "$report.targets")
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo $((X + WIDTH / 2 + dx)) $((Y + y))
}
where() { xdotool getwindowgeometry "$win" | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p'; }
state() { xprop -id "$win" _NET_WM_STATE WM_STATE 2>/dev/null; }
maximised() { state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
normal() { ! maximised; }
iconic() { state | grep -q 'window state: Iconic'; }
shown() { state | grep -q 'window state: Normal'; }
press() { xdotool mousemove $(target "$1"); sleep 0.3; xdotool click "${@:2}" 1; }

start=$(where)
# A quick click on the bar's free space moves nothing, now or afterwards.
press drag
sleep 1.5
read -r x y < <(target drag)
xdotool mousemove $((x - 120)) $((y + 90))
sleep 1.5
[[ $(where) == "$start" ]] || fail "a quick click left the window following the pointer ($start -> $(where))"
ok "a quick click on the title bar moves nothing"

# Dragging: hold the button until the window follows, then let go.
read -r x y < <(target drag)
xdotool mousemove "$x" "$y" mousedown 1
moved() {
  step=$((step + 7))
  xdotool mousemove $((x - step)) $((y + step / 2))
  [[ $(where) != "$start" ]]
}
step=0
within 30 moved || { xdotool mouseup 1; fail "the window did not follow a drag"; }
xdotool mouseup 1
sleep 1
dropped=$(where)
xdotool mousemove $((x + 150)) $((y + 150))
sleep 1.5
[[ $(where) == "$dropped" ]] || fail "the window kept following the pointer after the button was let go"
ok "the title bar drags the window ($start -> $dropped)"

press Maximize
within 30 maximised || fail "the maximise button did not maximise"
ok "the maximise button maximises"
press Maximize
within 30 normal || fail "the maximise button did not restore"
ok "the maximise button restores"
press drag --repeat 2 --delay 80
within 30 maximised || fail "a double click on the title bar did not maximise"
press drag --repeat 2 --delay 80
within 30 normal || fail "a second double click did not restore"
ok "a double click on the title bar maximises and restores"

press Minimize
within 30 iconic || fail "the minimise button did not minimise"
ok "the minimise button minimises"
xdotool windowactivate "$win" 2>/dev/null
within 30 shown || fail "the window did not come back"

press Close
end=$((SECONDS + 60))
while kill -0 "$app" 2>/dev/null; do
  ((SECONDS < end)) || fail "the close button did not close the window"
  sleep 0.2
done
wait "$app"
code=$?
app=
[[ $code -eq 0 ]] || fail "the program ended with $code"
if grep -q CRITICAL "$log"; then fail "the program complained while closing"; fi
ok "the close button closes the window and the program ends with 0"
