#!/usr/bin/env python3
"""Layering check: the source folders must include each other without cycles.

usage: check_layers.py ROOT
       check_layers.py --self-test

The folders are the SUBSYSTEMS of ROOT/CMakeLists.txt. Folder A depends on
folder B when a .cpp or .h file in A has a line `#include "../B/...`. The
check fails (status 1) when these dependencies form a cycle, directly (A
includes B and B includes A) or through other folders, and prints every
cycle it finds as "cycle: A -> B -> ... -> A". Otherwise it prints the
folders in an order in which each comes after everything it includes, and
each folder's dependencies, and exits 0.

--self-test runs the check on small made-up trees, one layered and one with
a cycle through three folders, and fails unless it tells them apart.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"\.\./([A-Za-z0-9_]+)/')
SUBSYSTEMS = re.compile(r'set\(SUBSYSTEMS\s+([^)]*)\)')


def folders(root):
    with open(os.path.join(root, 'CMakeLists.txt')) as f:
        m = SUBSYSTEMS.search(f.read())
    if not m:
        sys.exit('check_layers: no SUBSYSTEMS in %s/CMakeLists.txt' % root)
    return m.group(1).split()


def dependencies(root, names):
    """Folder -> sorted list of the other folders its files include."""
    deps = {}
    for name in names:
        found = set()
        folder = os.path.join(root, name)
        for file in sorted(os.listdir(folder)):
            if not file.endswith(('.cpp', '.h')):
                continue
            with open(os.path.join(folder, file), errors='replace') as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and m.group(1) != name:
                        found.add(m.group(1))
        deps[name] = sorted(found)
    return deps


def cycles(deps):
    """Every cycle a depth-first walk meets, each as a closed path."""
    state = {}  # absent: unseen, 1: on the current path, 2: done
    path, found = [], []

    def walk(node):
        state[node] = 1
        path.append(node)
        for nxt in deps.get(node, []):
            if state.get(nxt) == 1:
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                walk(nxt)
        path.pop()
        state[node] = 2

    for node in sorted(deps):
        if node not in state:
            walk(node)
    return found


def layered_order(deps):
    """The folders, each after everything it includes (no cycles)."""
    order, done = [], set()

    def place(node):
        if node in done:
            return
        done.add(node)
        for nxt in deps.get(node, []):
            place(nxt)
        order.append(node)

    for node in sorted(deps):
        place(node)
    return order


def check(root, out=sys.stdout):
    deps = dependencies(root, folders(root))
    found = cycles(deps)
    for c in found:
        print('cycle: ' + ' -> '.join(c), file=out)
    if found:
        return 1
    for node in layered_order(deps):
        print('%s -> %s' % (node, ' '.join(deps.get(node, [])) or '(nothing)'), file=out)
    return 0


def make_tree(root, edges):
    names = sorted(edges)
    with open(os.path.join(root, 'CMakeLists.txt'), 'w') as f:
        f.write('set(SUBSYSTEMS %s)\n' % ' '.join(names))
    for name in names:
        os.makedirs(os.path.join(root, name))
        with open(os.path.join(root, name, name + '.cpp'), 'w') as f:
            f.write('#include "%s.h"\n' % name)
            for dep in edges[name]:
                f.write('#include "../%s/%s.h"\n' % (dep, dep))


def self_test():
    import io
    layered = {'a': ['b', 'c'], 'b': ['c'], 'c': []}
    cyclic = {'a': ['b'], 'b': ['c'], 'c': ['a'], 'd': ['a']}
    ok = True
    for edges, status, text in ((layered, 0, 'c -> (nothing)\nb -> c\na -> b c\n'),
                                (cyclic, 1, 'cycle: a -> b -> c -> a\n')):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, edges)
            out = io.StringIO()
            got = check(root, out)
            if got != status or out.getvalue() != text:
                print('self-test: %r gave %d:\n%s' % (edges, got, out.getvalue()))
                ok = False
    print('self-test: ' + ('ok' if ok else 'FAILED'))
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    return check(sys.argv[1])


if __name__ == '__main__':
    sys.exit(main())
