#!/usr/bin/env python3
"""Fails when a file of a module includes a header of a module it does not
link, directly or through the modules it links, and when a module links
another whose headers none of its files include.

Usage: check.py <source root> <modules.txt written by cfgtova_module_graph>
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main(root: Path, graph: Path) -> int:
    links, folder, owner = {}, {}, {}
    for line in graph.read_text().splitlines():
        target, where, deps, files = line.split(" ", 3)
        links[target] = [] if deps == "-" else deps.split(";")
        folder[target] = where
        for f in files.split(";"):
            owner[f] = target

    def reach(target, seen=None):
        seen = set() if seen is None else seen
        if target not in seen:
            seen.add(target)
            for dep in links[target]:
                reach(dep, seen)
        return seen

    def owner_of(header):
        if header in owner:
            return owner[header]
        # An unlisted header still belongs to the module whose folder holds it.
        best = max((t for t in folder if header.startswith(folder[t] + "/")),
                   key=lambda t: len(folder[t]), default=None)
        return best

    faults = []
    used = {t: set() for t in links}
    for f, target in sorted(owner.items()):
        allowed = reach(target)
        for header in INCLUDE.findall((root / f).read_text()):
            if owner_of(header) is not None:
                used[target].add(owner_of(header))
            if header.startswith("tests/"):
                faults.append(f"{f}: includes the test helper {header}")
                continue
            u = owner_of(header)
            if u is not None and u not in allowed:
                faults.append(f"{f} ({target}) includes {header} of {u}, which it does not link")
    for target, deps in sorted(links.items()):
        for dep in deps:
            if dep not in used[target]:
                faults.append(f"{target} links {dep} but none of its files includes a header of it")
    for fault in faults:
        print(fault)
    print(f"{len(owner)} files of {len(links)} modules: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2])))
