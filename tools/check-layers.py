#!/usr/bin/env python3
"""The house's one direction, checked over the includes of src/:
  - every folder has a layer, and a file includes only its own folder and
    folders of lower layers (never a higher one, never another of its own layer);
  - no two files include each other, directly or round a longer loop (a file's
    .h and .cpp count as one).
Prints each wrong include as file:line and exits 1 if there is any.
    tools/check-layers.py [ROOT]     (default: the repository)
    tools/check-layers.py --self-test"""
import os
import re
import sys
import tempfile

# Bottom to top. The README's Layout section draws the same table.
LAYERS = {
    "base": 0,
    "astro": 1, "config": 1,
    "ephem": 2, "starcat": 2,
    "starindex": 3, "starsources": 3,
    "catalogs": 4,
    "events": 5,
    "engine": 6, "reports": 6,
    "shell": 7,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(root):
    src = os.path.join(root, "src")
    problems = []
    units = {}  # unit (path without extension) -> set of units it includes
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in LAYERS:
            problems.append(f"src/{folder}: a folder without a layer (add it to tools/check-layers.py)")
            continue
        for dirpath, _, names in os.walk(path):
            for name in sorted(names):
                if not re.search(r"\.(h|cpp|h\.in)$", name):
                    continue
                file = os.path.join(dirpath, name)
                rel = os.path.relpath(file, src)
                unit = re.sub(r"\.(h|cpp|h\.in)$", "", rel)
                edges = units.setdefault(unit, set())
                with open(file, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue
                        target = m.group(1)
                        other = target.split("/")[0]
                        if other not in LAYERS:
                            continue
                        target_unit = re.sub(r"\.(h|cpp|h\.in)$", "", target)
                        if target_unit != unit:
                            edges.add(target_unit)
                        if other == folder:
                            continue
                        if LAYERS[other] >= LAYERS[folder]:
                            how = "a higher" if LAYERS[other] > LAYERS[folder] else "the same"
                            problems.append(
                                f"src/{rel}:{number}: {folder}/ (layer {LAYERS[folder]}) includes "
                                f"{target}, of {how} layer ({other}/, layer {LAYERS[other]})")
    # Loops between files: a depth-first search for a way back.
    state = {}
    stack = []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in sorted(units.get(u, ())):
            if v not in units:
                continue
            if state.get(v) == 1:
                loop = stack[stack.index(v):] + [v]
                problems.append("include loop: " + " -> ".join(loop))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    for u in sorted(units):
        if u not in state:
            visit(u)
    return problems


def self_test():
    # A wrong-way include, one of the same layer, a loop, and a sound tree.
    cases = [
        ({"astro/A.cpp": '#include "engine/B.h"\n', "engine/B.h": ""}, 1),
        ({"engine/A.cpp": '#include "reports/B.h"\n', "reports/B.h": ""}, 1),
        ({"astro/A.h": '#include "astro/B.h"\n', "astro/B.cpp": '#include "astro/A.h"\n'}, 1),
        ({"engine/A.cpp": '#include "astro/B.h"\n#include "engine/C.h"\n', "astro/B.h": "",
          "engine/C.h": ""}, 0),
    ]
    for files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, "src", name)), exist_ok=True)
                with open(os.path.join(root, "src", name), "w") as f:
                    f.write(text)
            found = len(check(root))
            if (found > 0) != (expected > 0):
                print(f"check-layers self-test: {sorted(files)}: {found} problems, expected {expected}")
                return 1
    print("check-layers self-test: ok")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} wrong-way includes or loops")
        return 1
    print("check-layers: every include runs down the layers, no loops")
    return 0


if __name__ == "__main__":
    sys.exit(main())
