#!/usr/bin/env python3
"""check_layers_test.py CHECK_LAYERS: the layer check passes this repository, and on small trees of its own
finds what breaks the map: an include upward, a cycle between layers, a folder that is no layer, and a map
whose arrows loop or let a forbidden pair through."""
import json
import os
import subprocess
import sys
import tempfile

CHECK = os.path.abspath(sys.argv[1])
MAP = {
    "layers": [
        {"name": "top", "holds": "", "uses": ["middle"]},
        {"name": "middle", "holds": "", "uses": ["core"]},
        {"name": "core", "holds": "", "uses": []},
    ],
    "never": [["core", "top", "the core knows nothing above"]],
}
failures = []


def run(files, layer_map=MAP, root_args=None):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, "src", "prelix10", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        map_path = os.path.join(root, "layers.json")
        with open(map_path, "w") as f:
            json.dump(layer_map, f)
        args = [CHECK, "--map", map_path] + (root_args if root_args is not None else [root])
        done = subprocess.run(args, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


def expect(name, files, code, *texts, layer_map=MAP):
    got, out = run(files, layer_map)
    if got != code or any(t not in out for t in texts):
        failures.append("%s: exit %d (want %d), output:\n%s" % (name, got, code, out))


inc = '#include "prelix10/%s/X.hpp"\n'
clean = {
    "top/A.cpp": inc % "middle" + inc % "core" + "#include <vector>\n",
    "middle/B.hpp": inc % "core",
    "middle/linux/C.cpp": inc % "core" + inc % "middle",
    "core/X.hpp": "",
}
expect("a tree that follows the map, subfolders and transitive uses included", clean, 0)
expect("an include upward", dict(clean, **{"middle/B.cpp": inc % "top"}), 1,
       "src/prelix10/middle/B.cpp:1: middle -> top (middle does not use top)", "cycle: middle -> top -> middle")
expect("an include upward from a subfolder", dict(clean, **{"middle/linux/D.cpp": "\n" + inc % "top"}), 1,
       "src/prelix10/middle/linux/D.cpp:2: middle -> top")
expect("a forbidden pair gives its reason", dict(clean, **{"core/Y.cpp": inc % "top"}), 1,
       "core -> top (the core knows nothing above)")
expect("a folder that is no layer", dict(clean, **{"extra/E.cpp": ""}), 1, "src/prelix10/extra/")
expect("an include of a folder that is no layer", dict(clean, **{"top/F.cpp": inc % "elsewhere"}), 1,
       "includes prelix10/elsewhere/, which is no layer")
looping = {"layers": [dict(layer) for layer in MAP["layers"]], "never": []}
looping["layers"][2]["uses"] = ["top"]
expect("a map whose arrows loop", clean, 1, "map: the layers' arrows form a cycle", layer_map=looping)
leaking = {"layers": MAP["layers"], "never": [["top", "core", "no reaching down two"]]}
expect("a map that lets a forbidden pair through", clean, 1, "map: top reaches core", layer_map=leaking)
expect("a map that cannot be read", clean, 2, "cannot read the map", layer_map={"layers": "none"})
code, out = run(clean, root_args=["/nonexistent/tree"])
if code != 2:
    failures.append("a missing tree: exit %d (want 2): %s" % (code, out))

repository = subprocess.run([CHECK], capture_output=True, text=True, timeout=60)
if repository.returncode != 0:
    failures.append("this repository breaks its layer map:\n" + repository.stdout + repository.stderr)

for failure in failures:
    print("FAIL " + failure)
print("check_layers_test: %d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
