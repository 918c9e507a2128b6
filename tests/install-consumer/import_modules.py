"""Imports every Python module installed in <prefix>/python (pydaxcpp at least) and loads the
ZPB middleware through pydaxcpp; everything must come from the prefix.
   import_modules.py <prefix> <free port>"""

import importlib
import os
import sys

prefix, port = os.path.realpath(sys.argv[1]), sys.argv[2]
folder = os.path.join(prefix, "python")
names = sorted(f.split(".")[0] for f in os.listdir(folder) if f.endswith(".so"))
assert "pydaxcpp" in names, names
for name in names:
    module = importlib.import_module(name)
    assert os.path.realpath(module.__file__).startswith(folder + "/"), module.__file__

import pydaxcpp  # noqa: E402  (imported above from the prefix)

factory = pydaxcpp.loadDaxForUri("zpb.ps://127.0.0.1:%s/installed" % port)
assert factory.getDax("zpb").getWord() == "zpb"
with open("/proc/self/maps") as maps:
    loaded = {line.split()[-1] for line in maps if ".so" in line and "libdax" in line}
assert loaded and all(path.startswith(prefix + "/lib/") for path in loaded), loaded
print("imported from the prefix:", " ".join(names))
