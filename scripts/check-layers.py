#!/usr/bin/env python3
"""Checks that includes between the source folders run one way only:
core -> model -> numerics -> bem -> solver -> run -> report -> app, gui, python.
A folder may include its own headers and those of the folders below it, never one above
or beside it (app, gui and python stand beside each other; gui may use app's window
entry). Prints every include that runs back up and exits 1 when there is one.
    scripts/check-layers.py [SOURCE_DIR]"""

import pathlib
import re
import sys

ORDER = ["core", "model", "numerics", "bem", "solver", "run", "report"]
# The top: each may use everything below the report layer and the report layer itself.
TOP = {"app": {"app"}, "gui": {"gui", "app"}, "python": {"python"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"', re.MULTILINE)


def allowed(folder):
    if folder in TOP:
        return set(ORDER) | TOP[folder]
    return set(ORDER[: ORDER.index(folder) + 1])


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    sources = [(p, p.relative_to(root / "src").parts[0]) for p in (root / "src").rglob("*")
               if p.suffix in (".h", ".cpp")]
    sources += [(p, "python") for p in (root / "python").glob("*.cpp")]
    wrong = []
    for path, folder in sources:
        if folder not in ORDER and folder not in TOP:
            wrong.append(f"{path}: folder {folder} has no place in the layers")
            continue
        for included in INCLUDE.findall(path.read_text()):
            if included not in allowed(folder):
                wrong.append(f"{path.relative_to(root)}: {folder} includes {included}/")
    for line in wrong:
        print(line)
    print(f"checked {len(sources)} files: {len(wrong)} includes against the layers")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
