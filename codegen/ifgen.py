#!/usr/bin/env python3
"""Generates the repetitive code of an interface's bindings from its description document.

usage: ifgen.py DESCRIPTION EMITTER OUTDIR [--list]
With --list, prints the files EMITTER would write (relative to OUTDIR), one per line.
"""
import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ifmodel  # noqa: E402


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    description, emitter_name, outdir = argv[1:4]
    model = ifmodel.load(description)
    emitter = importlib.import_module("emitters." + emitter_name)
    files = emitter.generate(model)
    if "--list" in argv[4:]:
        print(";".join(sorted(files)))
        return
    for rel, text in files.items():
        path = os.path.join(outdir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv)
