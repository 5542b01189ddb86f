#!/usr/bin/env python3
"""The include graph of the sources, folder by folder, checked against the layers.

Every program folder sits on a layer and may include only the folders below it
(LAYERS). An include that runs back up, or sideways between two folders that
do not know each other, fails the check, as does an include of another
folder's header by its bare name: across folders a header is named with its
folder ("engine/window.h", "common/fields.h").

    scripts/include_graph.py             check, and print the graph as a table
    scripts/include_graph.py --dot FILE  write the graph in the dot language too

Exit status 0 when every include runs downward, 1 otherwise.
"""
import argparse
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each folder and the folders it may include, from the front ends down to common/.
LAYERS = {
    "python": {"specan", "readers", "spectrum/engine", "specplot", "common"},
    "spectrum": {"spectrum/setup", "spectrum/sequence", "spectrum/engine", "common"},
    "specan": {"readers", "spectrum/engine", "spectrum/report", "specplot", "common"},
    "dataimport": {"readers", "common"},
    "specplot": {"common"},
    "datagen": {"common"},
    "noisegen": {"common"},
    "coefgen": {"common"},
    "spectrum/setup": {"spectrum/report", "spectrum/engine", "common"},
    "spectrum/sequence": {"spectrum/setup", "spectrum/stages", "spectrum/report", "spectrum/engine", "common"},
    "spectrum/stages": {"spectrum/engine", "common"},
    "spectrum/report": {"spectrum/stages", "spectrum/engine", "common"},
    "spectrum/engine": {"common"},
    "readers": {"common"},
    "common": set(),
}
# Where a qualified include is looked up, in order.
INCLUDE_ROOTS = ["", "spectrum"]
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The layer folder of a source path relative to ROOT, or None outside them."""
    parts = os.path.dirname(path).split(os.sep)
    for depth in (2, 1):
        name = "/".join(parts[:depth])
        if name in LAYERS:
            return name
    return None


def sources():
    for folder in LAYERS:
        top = os.path.join(ROOT, folder)
        for name in sorted(os.listdir(top)) if os.path.isdir(top) else []:
            path = os.path.join(folder, name)
            if SOURCE.search(name) and folder_of(path) == folder:
                yield path


def resolve(source, target):
    """The path (relative to ROOT) an include names, and whether it was named with its folder."""
    here = os.path.dirname(source)
    if "/" not in target and os.path.exists(os.path.join(ROOT, here, target)):
        return os.path.join(here, target), True
    for base in INCLUDE_ROOTS:
        path = os.path.normpath(os.path.join(base, target))
        if "/" in target and os.path.exists(os.path.join(ROOT, path)):
            return path, True
    # A bare name of another folder's header: its own program's folders first, then common/.
    top = here.split("/")[0]
    for folder in sorted(LAYERS, key=lambda f: (f.split("/")[0] != top, f != "common")):
        path = os.path.join(folder, target)
        if os.path.exists(os.path.join(ROOT, path)):
            return path, False
    return None, True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dot", help="write the graph in the dot language to this file")
    args = parser.parse_args()
    edges = collections.Counter()
    faults = []
    for source in sources():
        with open(os.path.join(ROOT, source), encoding="utf-8") as f:
            text = f.read()
        here = folder_of(source)
        for target in INCLUDE.findall(text):
            path, qualified = resolve(source, target)
            there = folder_of(path) if path else None
            if there is None or there == here:
                continue
            edges[(here, there)] += 1
            if there not in LAYERS[here]:
                faults.append(f"{source}: includes {target} ({there}), which {here} may not include")
            elif not qualified:
                faults.append(f'{source}: includes {target} of {there} by its bare name: "{there.split("/")[-1]}/{target}"')
    width = max(len(folder) for folder in LAYERS)
    for folder in LAYERS:
        below = sorted(f"{there} ({count})" for (here, there), count in edges.items() if here == folder)
        print(f"{folder:<{width}}  ->  {', '.join(below) if below else '-'}")
    if args.dot:
        with open(args.dot, "w", encoding="utf-8") as f:
            f.write("digraph includes {\n  rankdir=TB;\n")
            for (here, there), count in sorted(edges.items()):
                style = "" if there in LAYERS[here] else ", color=red"
                f.write(f'  "{here}" -> "{there}" [label="{count}"{style}];\n')
            f.write("}\n")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} includes do not run down the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
