#!/usr/bin/env python3
"""Checks the calendar's layers from the #include lines of app/ (a .cpp with its .h counted as
one unit): no include circle, no include that runs up a layer, and no GTK, GDK, Pango, cairo or
X11 header in the headless layers. Prints what it finds; exit status 1 when there is anything.
Usage: check_layers.py [SOURCE_ROOT]   (default: the current folder)

Layers, each using only those below it:
  0 platform/                  the stand-ins for the Windows platform
  1 app/moon/                  the engine
  2 app/report/                the report text and the exports
  3 shell core                 program paths, process state, settings, garden location
  4 gardora-report             the headless program, on the layers below
  5 app/ui/                    the window's model and views
  6 app/shell/ (the rest)      start-up, menus, about dialog, help launcher
"""
import os
import re
import sys

SHELL_CORE = {'app_state', 'program_paths', 'settings', 'garden_location', 'town_search'}
# The engine, the report, the shell core and gardora-report include no GUI header; the platform
# layer holds the window stand-ins beside the headless ones.
HEADLESS_LAYERS = (1, 2, 3, 4)
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)
GUI_HEADER = re.compile(r'^(gtk|gdk|gdk-pixbuf|pango|cairo|X11)/|^(cairo|pango)[\w-]*\.h$')
EXTS = ('.cpp', '.h')


def layer(unit):
    """The layer of a unit (path without extension, relative to the root), None outside them."""
    parts = unit.split('/')
    if parts[0] == 'platform':
        return 0
    if parts[0] != 'app' or len(parts) < 3:
        return None
    if parts[1] == 'moon':
        return 1
    if parts[1] == 'report':
        return 4 if parts[2] == 'gardora_report' else 2
    if parts[1] == 'shell':
        return 3 if parts[2] in SHELL_CORE else 6
    if parts[1] == 'ui':
        return 5
    return None


def read_units(root):
    """Each unit's includes: project units (quoted, resolved from the root) and system headers."""
    units = {}
    for top in ('app', 'platform'):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith(EXTS):
                    continue
                path = os.path.join(folder, name)
                unit = os.path.splitext(os.path.relpath(path, root))[0]
                entry = units.setdefault(unit, {'local': set(), 'system': set()})
                with open(path, encoding='utf-8', errors='replace') as f:
                    for kind, header in INCLUDE.findall(f.read()):
                        if kind == '"' and os.path.exists(os.path.join(root, header)):
                            entry['local'].add(os.path.splitext(header)[0])
                        elif kind == '<' or not header.startswith(('app/', 'platform/')):
                            entry['system'].add(header)
    return units


def circles(edges):
    """Strongly connected groups of more than one unit (Tarjan)."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]
    sys.setrecursionlimit(10000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in edges:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def problems(root):
    units = read_units(root)
    out = []
    for group in circles({u: e['local'] for u, e in units.items() if u.startswith('app/')}):
        out.append('include circle: ' + ', '.join(group))
    for unit, entry in sorted(units.items()):
        own = layer(unit)
        if own is None:
            continue
        for target in sorted(entry['local']):
            theirs = layer(target)
            if theirs is not None and theirs > own:
                out.append('upward include: %s (layer %d) includes %s (layer %d)' %
                           (unit, own, target, theirs))
        if own in HEADLESS_LAYERS:
            for header in sorted(entry['system']):
                if GUI_HEADER.search(header):
                    out.append('GUI header in a headless layer: %s includes <%s>' % (unit, header))
    return out


if __name__ == '__main__':
    found = problems(sys.argv[1] if len(sys.argv) > 1 else '.')
    for line in found:
        print(line)
    print('%d problem(s)' % len(found))
    sys.exit(1 if found else 0)
