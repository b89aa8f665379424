#!/usr/bin/env bash
# Compiles every source file on its own (syntax only), as no build does:
# the builds compile their files in batches, where a file may use what only
# an earlier file of its batch includes, and then fails to compile once a
# new file shifts the batches. CI's two batch orders (cmake/UnityBatches.cmake)
# catch most such files; this catches every one, at the cost of parsing
# every header once per file (about twenty processor minutes).
#
#   bash scripts/check-includes.sh [PATTERN]
#
# PATTERN (an extended regular expression) limits the check to the files
# whose path from the project root matches it, e.g. '^import/'.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
pattern=${1:-.}
build=build-includes

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DUNITY_BATCHES=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
/usr/bin/python3 - "$root" "$build/compile_commands.json" "$pattern" "$logs" <<'EOF' |
import json, re, shlex, sys
root, commands, pattern, logs = sys.argv[1:]
for entry in json.load(open(commands)):
    path = entry["file"]
    if not path.startswith(root + "/") or "_autogen/" in path:
        continue
    relative = path[len(root) + 1:]
    if not re.search(pattern, relative):
        continue
    words = shlex.split(entry["command"])
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        else:
            kept.append(word)
    log = logs + "/" + relative.replace("/", "_") + ".log"
    print("cd %s && %s -fsyntax-only >%s 2>&1 || echo %s" % (
        shlex.quote(entry["directory"]), " ".join(shlex.quote(w) for w in kept),
        shlex.quote(log), shlex.quote(relative)))
EOF
  xargs -d '\n' -P "$(nproc)" -I{} bash -c '{}' >"$logs/failed"

if [ -s "$logs/failed" ]; then
  while read -r file; do
    echo "== $file does not compile on its own:"
    grep -m 5 'error' "$logs/$(echo "$file" | tr / _).log" || true
  done <"$logs/failed"
  exit 1
fi
echo "every file compiles on its own"
