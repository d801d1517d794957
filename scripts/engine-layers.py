#!/usr/bin/env python3
"""Prints the include graph between the folders of the engine and of the
program, and fails on a cycle in either.

Engine: an edge A -> B means a file in engine/A includes a header of
engine/B with "B/...". The public header folder (include/) and bench/ take
no part.

Program: its folders are those of gui/services/, gui/controls/ and gui/app/,
named "services/trace", "app/windows" and so on. An include "B/x.h" is an
edge to whichever of those folders holds B/x.h (gui/services/settings/ and
gui/app/settings/ are two folders).
"""
import re
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
ENGINE = TOP / "engine"
ENGINE_SKIP = {"include", "bench"}
PROGRAM_ROOTS = [TOP / "gui" / name for name in ("services", "controls", "app")]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.M)


def sources(folder):
    return [p for p in sorted(folder.rglob("*")) if p.suffix in (".h", ".cpp")]


def engine_graph():
    folders = sorted(p.name for p in ENGINE.iterdir() if p.is_dir() and p.name not in ENGINE_SKIP)
    graph = {folder: {} for folder in folders}
    for folder in folders:
        for source in sources(ENGINE / folder):
            for target, _ in INCLUDE.findall(source.read_text(errors="replace")):
                if target in graph and target != folder:
                    graph[folder].setdefault(target, []).append(source.relative_to(TOP))
    return graph


def program_graph():
    folders = {}
    for root in PROGRAM_ROOTS:
        for path in sorted(p for p in root.iterdir() if p.is_dir()):
            folders[f"{root.name}/{path.name}"] = path
    graph = {name: {} for name in folders}
    for name, path in folders.items():
        for source in sources(path):
            for top, rest in INCLUDE.findall(source.read_text(errors="replace")):
                for root in PROGRAM_ROOTS:
                    if (root / top / rest).is_file():
                        target = f"{root.name}/{top}"
                        if target != name:
                            graph[name].setdefault(target, []).append(source.relative_to(TOP))
    return graph


def find_cycle(graph):
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(graph[node]):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                cycle = visit(target)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def report(title, graph):
    print(title)
    width = max(len(folder) for folder in graph)
    for folder in sorted(graph):
        targets = ", ".join(sorted(graph[folder])) or "-"
        print(f"  {folder:{width}} -> {targets}")
    cycle = find_cycle(graph)
    if not cycle:
        return True
    print(f"{title} cycle: " + " -> ".join(cycle), file=sys.stderr)
    for a, b in zip(cycle, cycle[1:]):
        files = ", ".join(str(f) for f in graph[a][b][:4])
        print(f"  {a} -> {b}: {files}", file=sys.stderr)
    return False


def main():
    engine_ok = report("engine", engine_graph())
    program_ok = report("program", program_graph())
    return 0 if engine_ok and program_ok else 1


if __name__ == "__main__":
    sys.exit(main())
