#!/usr/bin/env bash
# A day-long run (the longest a route may ask for) writes its report and
# plot within the documented size, and no run leaves its scratch folder
# behind: not at its end, not when interrupted, not when its plug-in does
# not load.
# Usage: long_report_test.sh ATSHOST DAY_ROUTE [HOURS [wine]]
# HOURS (24) shortens the day, every time in the route scaled with it, for
# builds too slow to run a whole one; "wine" runs ATSHOST, the Windows
# host, under Wine, and checks the size alone.
set -uo pipefail
atshost="$1" day="$2" hours="${3:-24}" under="${4:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The route and its configuration side by side in the test's own folder.
cfg=$(sed -n 's/^cfg = "\(.*\)"$/\1/p' "$day")
cp "$(dirname "$day")/$cfg" "$work/"
day_of() { # HOURS FILE
    awk -v f="$1" -v cfg="$(basename "$cfg")" '
        /^(time|until_time) = [0-9.]+$/ { printf "%s = %.3f\n", $1, $3 * f / 24; next }
        /^cfg = / { print "cfg = \"" cfg "\""; next }
        { print }' "$day" >"$2"
}
route="$work/day.toml"
day_of "$hours" "$route"
day_of 24 "$work/whole.toml" # interrupted long before its end, in any build
mkdir "$work/tmp"
export TMPDIR="$work/tmp"
failed=0
fail() { echo "$*"; failed=1; }
no_scratch() {
    [ -z "$(ls -A "$work/tmp")" ] || fail "$1: scratch left behind: $(ls "$work/tmp")"
}

if [ "$under" = wine ]; then
    (cd "$work" && wine "$atshost" run "$(basename "$route")" --report day.html --plot day.svg) \
        >"$work/timeline" 2>"$work/err"
else
    "$atshost" run "$route" --report "$work/day.html" --plot "$work/day.svg" >"$work/timeline" 2>"$work/err"
fi
status=$?
[ "$status" = 0 ] || { echo "the day's run: exit status $status: $(cat "$work/err")"; exit 1; }
[ "$under" = wine ] || no_scratch "the day's run"
HOURS="$hours" python3 - "$work/day.html" "$work/day.svg" "$work/timeline" <<'CHECK' || failed=1
import json, os, re, sys

page, plot, timeline = sys.argv[1:]
text = open(page, encoding="utf-8").read()
run = json.loads(re.search(r'id="run-data">(.*?)</script>', text, re.S).group(1))
problems = []
seconds = int(os.environ["HOURS"]) * 3600
if run["frames"] != seconds * 50 + 1 or run["t"][-1] != seconds:
    problems.append("not the whole day: %d frames to %s s" % (run["frames"], run["t"][-1]))
# The documented bound: 32768 frames kept for the screen besides those of
# the timeline's lines and the expectations; about 2 MB, 0.5 MB for each
# gauge and 0.1 MB for each lamp or sound, and the timeline's lines again.
kept, moments = len(run["t"]), len(run["events"]) + len(run["expectations"])
if kept > 32768 + moments:
    problems.append("%d frames kept, %d moments" % (kept, moments))
gauges = sum(c["gauge"] for c in run["columns"])
lanes = len(run["columns"]) - gauges
bound = 2e6 + 0.5e6 * gauges + 0.1e6 * lanes + 2 * os.path.getsize(timeline)
for name in (page, plot):
    if os.path.getsize(name) > bound:
        problems.append("%s: %d bytes, above %d" % (name, os.path.getsize(name), bound))
print("%d h: %d frames, %d kept, page %d bytes, plot %d bytes, bound %d" %
      (seconds // 3600, run["frames"], kept, os.path.getsize(page), os.path.getsize(plot), bound))
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
CHECK

[ "$under" = wine ] && exit $failed

# Interrupted: the run stops, says so, unloads the plug-in and removes
# its folder, and writes no report.
"$atshost" run --quiet "$work/whole.toml" --report "$work/stopped.html" >/dev/null 2>"$work/err" &
pid=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "interrupted: exit status $status, expected 130"
grep -q "^atshost: interrupted" "$work/err" || fail "interrupted: no message: $(cat "$work/err")"
[ -e "$work/stopped.html" ] && fail "interrupted: a report was written"
no_scratch "interrupted"

# A library that does not load: exit status 2 with a message, and no folder.
"$atshost" run --quiet "$route" --library "$route" >/dev/null 2>"$work/err"
status=$?
[ "$status" = 2 ] && [ -s "$work/err" ] || fail "a library that does not load: exit status $status"
no_scratch "a library that does not load"
exit $failed
