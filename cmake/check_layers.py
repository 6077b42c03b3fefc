#!/usr/bin/env python3
"""Checks that an application's layers include one way.

The layers are folders of the application, lowest first; each may include
only the layers before it. Prints, for every layer, the other layers it
includes and through which headers, then every upward include or upward
class reach (a higher layer's class named with '::', such as a singleton's
instance()), and exits 1 when there is any. Tests, benchmarks and other
subfolders are left out: they may reach across layers.

Usage: check_layers.py APP_FOLDER LAYER...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def sources(folder):
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return []
    return [os.path.join(folder, n) for n in names if n.endswith((".h", ".cpp"))]


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    layers = argv[2:]
    owner = {}  # header file name -> layer
    for layer in layers:
        files = sources(os.path.join(root, layer))
        if not files:
            print("no sources in layer %s" % layer, file=sys.stderr)
            return 2
        for path in files:
            if path.endswith(".h"):
                owner[os.path.basename(path)] = layer
    rank = {layer: i for i, layer in enumerate(layers)}
    classes = {layer: [os.path.basename(h)[:-2] for h in sources(os.path.join(root, layer)) if h.endswith(".h")]
               for layer in layers}
    faults = []
    for layer in layers:
        reached = {}
        for path in sources(os.path.join(root, layer)):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                other = owner.get(os.path.basename(header))
                if other is None or other == layer:
                    continue
                reached.setdefault(other, set()).add(os.path.basename(header))
                if rank[other] > rank[layer]:
                    faults.append("%s includes %s of %s" % (os.path.relpath(path, root), header, other))
            code = strip_comments(text)
            for higher in layers[rank[layer] + 1:]:
                for name in classes[higher]:
                    if re.search(r"\b%s::" % re.escape(name), code):
                        faults.append("%s reaches %s of %s" % (os.path.relpath(path, root), name, higher))
        shown = ", ".join("%s (%s)" % (o, " ".join(sorted(reached[o]))) for o in sorted(reached, key=rank.get))
        print("%-14s -> %s" % (layer, shown or "nothing"))
    for fault in faults:
        print("upward: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
