#!/usr/bin/env bash
# The filter as a whole process against its awk and Python peers, timed by
# hyperfine (median of 5 after a warm-up) on generated inputs of 1 MB and
# 10 MB, in a scratch directory. Every peer must first give the same result
# and the same "t2.txt" as posfilter, byte for byte.
# Usage: bench/whole_process.sh BUILD_DIR [JSON_DIR [BYTES...]]
# BUILD_DIR is the build tree, or the directory that holds the benchmark's
# programs, as a tree of several configurations keeps one for each.
# With JSON_DIR, hyperfine's JSON for each size is kept there as
# whole-process-BYTES.json; BYTES are the input sizes, 1 MB and 10 MB unless
# given.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
build_dir=$(cd "$1" && pwd)
json_dir=
if [ $# -ge 2 ]; then
  mkdir -p "$2"
  json_dir=$(cd "$2" && pwd)
fi
sizes=("${@:3}")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
programs=$build_dir/bench
[ -x "$programs/posfilter_run_once" ] || programs=$build_dir
run_once="$programs/posfilter_run_once"
scratch=$(mktemp -d /tmp/posfilter-whole-process-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

for size in "${sizes[@]}"; do
  "$programs/posfilter_core_bench" --write-input input.txt "$size"
  "$run_once" input.txt >ours.txt
  cp t2.txt ours-t2.txt
  for peer in "mawk -f $bench_dir/peer.awk" "/usr/bin/python3 $bench_dir/peer.py"; do
    $peer input.txt >peer.txt
    if ! cmp -s ours.txt peer.txt || ! cmp -s ours-t2.txt t2.txt; then
      echo "$peer disagrees with posfilter on $size bytes" >&2
      exit 1
    fi
  done
  echo
  if [ "$size" -ge 1000000 ]; then name="$((size / 1000000)) MB"; else name="$((size / 1000)) KB"; fi
  echo "Whole process on $name:"
  hyperfine -N --style basic --warmup 1 --runs 5 --export-markdown whole-process.md \
    --command-name posfilter "$run_once input.txt" \
    --command-name mawk "mawk -f $bench_dir/peer.awk input.txt" \
    --command-name python "/usr/bin/python3 $bench_dir/peer.py input.txt" --export-json whole-process.json >/dev/null
  cat whole-process.md
  [ -z "$json_dir" ] || cp whole-process.json "$json_dir/whole-process-$size.json"
  # The medians, and each peer's time over posfilter's.
  /usr/bin/python3 - <<'MEDIANS'
import json
results = json.load(open("whole-process.json"))["results"]
ours = results[0]["median"]
for result in results:
    name, median = result["command"], result["median"]
    print(f"median {name}: {median * 1000:.1f} ms ({median / ours:.2f}x posfilter)")
MEDIANS
done
