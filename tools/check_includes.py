#!/usr/bin/env python3
"""Fails on an include that points up the order of the folders, or on a cycle.

The order is the block under "## The order" in docs/architecture.md: one
line per level, from the ground up, folders of one level separated by
commas. A file may include a file of its own folder or of a folder on a
lower level; folders of one level never include each other. The tests,
benchmarks, fuzz targets and tools stand above everything.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
OUTSIDE = ('tests', 'bench', 'fuzz', 'tools', 'build')


def read_order():
    text = open(os.path.join(ROOT, 'docs', 'architecture.md'), encoding='utf-8').read()
    block = re.search(r'## The order\n.*?```\n(.*?)```', text, re.S)
    if not block:
        sys.exit('check_includes: no order block in docs/architecture.md')
    levels = {}
    for n, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
        # "3  console/  the dialogues ..." : the level's folders come first.
        folders = line.split('  ')[1] if re.match(r'\s*\d', line) else line.split('  ')[0]
        for folder in folders.split(','):
            levels[folder.strip().rstrip('/')] = n
    return levels


def folder_of(path, levels):
    parts = path.split('/')[:-1]
    while parts:
        f = '/'.join(parts)
        if f in levels:
            return f
        parts.pop()
    return None


def main():
    levels = read_order()
    graph, faults = {}, []
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = os.path.relpath(dirpath, ROOT)
        dirnames[:] = [d for d in dirnames if not d.startswith('.') and not d.startswith(OUTSIDE)]
        for name in filenames:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.normpath(os.path.join(rel, name))
            home = folder_of(path, levels)
            if home is None:
                faults.append('%s: in no folder of the order' % path)
                continue
            graph[path] = []
            for n, line in enumerate(open(os.path.join(ROOT, path), encoding='utf-8', errors='replace'), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                target = m.group(1)
                graph[path].append(target)
                there = folder_of(target, levels)
                if there is None:
                    faults.append('%s:%d: includes %s, which is in no folder of the order' % (path, n, target))
                elif there != home and levels[there] >= levels[home]:
                    faults.append('%s:%d: includes %s (%s is not below %s)' % (path, n, target, there, home))
    # A cycle among the files themselves.
    state = {}

    def visit(f, trail):
        state[f] = 1
        for g in graph.get(f, []):
            if state.get(g) == 1:
                faults.append('include cycle: ' + ' -> '.join(trail[trail.index(g):] + [g]) if g in trail else g)
            elif g in graph and g not in state:
                visit(g, trail + [g])
        state[f] = 2

    for f in sorted(graph):
        if f not in state:
            visit(f, [f])
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print('check_includes: %d files, every include points down the order' % len(graph))


main()
