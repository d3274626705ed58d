#!/usr/bin/env python3
"""Fails when the services include each other in a circle, or when a
service includes the lifecycle, which starts them all and sits above them.

Usage: check_include_cycles.py SOURCE_ROOT

A unit is a header and the source of the same name (screen/text_screen.h
and screen/text_screen.cpp); a unit depends on every unit of the services
whose header one of its files includes. The services must form a tree with
the lifecycle at its top: a unit that fails or ends the run includes
ending/ending.h, below every service, which includes nothing that leads
back to it.
"""
import pathlib
import re
import sys

SERVICES = ("notice", "screen", "keyboard", "sound", "lifecycle", "ending")
TOP = "lifecycle"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def unit_of(path):
    return str(path.with_suffix(""))


def dependencies(root):
    graph = {}
    for service in SERVICES:
        for file in sorted((root / service).glob("*")):
            if file.suffix not in (".h", ".cpp"):
                continue
            unit = unit_of(file.relative_to(root))
            targets = graph.setdefault(unit, set())
            for included in INCLUDE.findall(file.read_text()):
                included = pathlib.Path(included)
                if included.parts[0] in SERVICES and unit_of(included) != unit:
                    targets.add(unit_of(included))
    return graph


def find_cycle(graph):
    done, path = set(), []

    def visit(unit):
        if unit in path:
            return path[path.index(unit):] + [unit]
        if unit in done:
            return None
        path.append(unit)
        for target in sorted(graph.get(unit, ())):
            cycle = visit(target)
            if cycle:
                return cycle
        path.pop()
        done.add(unit)
        return None

    for unit in sorted(graph):
        cycle = visit(unit)
        if cycle:
            return cycle
    return None


def main():
    root = pathlib.Path(sys.argv[1])
    graph = dependencies(root)
    if not graph:
        print(f"no service sources under {root}")
        return 1
    cycle = find_cycle(graph)
    if cycle:
        print("include cycle: " + " -> ".join(cycle))
        return 1
    below_top = [f"{unit} includes {target}, which sits above it"
                 for unit, targets in sorted(graph.items()) if not unit.startswith(TOP + "/")
                 for target in sorted(targets) if target.startswith(TOP + "/")]
    if below_top:
        print("\n".join(below_top))
        return 1
    print(f"{len(graph)} units, no include cycle, the lifecycle at the top")
    return 0


if __name__ == "__main__":
    sys.exit(main())
