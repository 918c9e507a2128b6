"""Fails, naming each offending file, when the layering of the source tree slips:

- a file under platform/ (the core and the back-ends) includes a header that lives in the
  API header library (dax/include): lower layers never include upper ones;
- a private-header folder is called anything but detail/ (details/, internal/).

Usage: check_layering.py <source root>. Standard library only.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
# The source folders; build trees and installed node modules may sit beside them.
SOURCE_FOLDERS = ("bench", "cmake", "codegen", "dax", "lcsif", "lib", "platform", "scripts", "tests", "tools")
SKIPPED = {"node_modules", "__pycache__", ".git"}
FORBIDDEN_FOLDERS = {"details", "internal"}


def files_under(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
        for name in sorted(files):
            yield os.path.join(folder, name)


def upward_includes(source_root):
    api_root = os.path.join(source_root, "dax", "include")
    api_headers = {os.path.relpath(path, api_root) for path in files_under(api_root)}
    faults = []
    for path in files_under(os.path.join(source_root, "platform")):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError:
            continue
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if match and match.group(1) in api_headers:
                faults.append(f"{os.path.relpath(path, source_root)}:{number}: includes {match.group(1)}, "
                              f"a header of the API header library (dax/include)")
    return faults


def misnamed_folders(source_root):
    faults = []
    for top in SOURCE_FOLDERS:
        for folder, subfolders, _ in os.walk(os.path.join(source_root, top)):
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
            for name in subfolders:
                if name in FORBIDDEN_FOLDERS:
                    faults.append(f"{os.path.relpath(os.path.join(folder, name), source_root)}/: "
                                  f"private headers live in a folder called detail/")
    return faults


def main(argv):
    if len(argv) != 2:
        print("usage: check_layering.py <source root>", file=sys.stderr)
        return 2
    faults = upward_includes(argv[1]) + misnamed_folders(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
