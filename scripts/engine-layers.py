#!/usr/bin/env python3
"""Prints the include graph between the folders of engine/ and fails on a cycle.

An edge A -> B means a file in engine/A includes a header of engine/B with
"B/...". The public header folder (include/) and bench/ take no part.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "engine"
SKIP = {"include", "bench"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def folder_graph():
    folders = sorted(p.name for p in ROOT.iterdir() if p.is_dir() and p.name not in SKIP)
    graph = {folder: {} for folder in folders}
    for folder in folders:
        for source in sorted((ROOT / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(source.read_text(errors="replace")):
                if target in graph and target != folder:
                    graph[folder].setdefault(target, []).append(source.relative_to(ROOT))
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


def main():
    graph = folder_graph()
    for folder in sorted(graph):
        targets = ", ".join(sorted(graph[folder])) or "-"
        print(f"{folder:10} -> {targets}")
    cycle = find_cycle(graph)
    if cycle:
        print("cycle: " + " -> ".join(cycle), file=sys.stderr)
        for a, b in zip(cycle, cycle[1:]):
            files = ", ".join(str(f) for f in graph[a][b][:4])
            print(f"  {a} -> {b}: {files}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
