#!/usr/bin/env python3
"""The package installs as Python users install packages: pip, in a fresh venv, with no package index
reachable (--no-index, --no-build-isolation), from the source tree and from an install of the library, and the
installed package loads the library: through PRELIX10_LIBRARY from the source tree's copy, by itself from the
install's copy. Every child process is bounded in time."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Run by the venv's Python; MODULES, the source tree's modules of the package, is set before it.
CHECK = """
import importlib, importlib.metadata, os, pkgutil, sys
import prelix10
assert prelix10.__file__.startswith(sys.prefix), prelix10.__file__
assert importlib.metadata.version("prelix10") == prelix10.__version__
assert os.path.exists(os.path.join(os.path.dirname(prelix10.__file__), "py.typed"))
installed = {module.name for module in pkgutil.iter_modules(prelix10.__path__)}
assert MODULES <= installed, sorted(MODULES - installed)
for name in MODULES:
    importlib.import_module("prelix10." + name)
print("library", prelix10.version())
"""


def check_script():
    """CHECK, told which modules the source tree's package has."""
    folder = os.path.join(ARGS.source, "prelix10")
    modules = {name[:-3] for name in os.listdir(folder) if name.endswith(".py") and name != "__init__.py"}
    return "MODULES = %r\n%s" % (modules, CHECK)


def run(command, env=None, seconds=240):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=seconds)
    return done.returncode, done.stdout.decode(errors="replace")


def clean_env(**extra):
    """The environment without the test's preloads and paths: pip and the venv run as a user's would."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("LD_PRELOAD", "PYTHONPATH", "PRELIX10_LIBRARY", "LD_LIBRARY_PATH", "PIP_INDEX_URL",
                          "PIP_EXTRA_INDEX_URL")}
    env["PIP_NO_INDEX"] = "1"
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    env.update(extra)
    return env


class PipInstallTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="prelix10-pip-")
        self.venv = os.path.join(self.scratch, "venv")
        code, output = run([sys.executable, "-m", "venv", self.venv], clean_env())
        if code != 0:
            self.skipTest("no venv with pip here: " + output[-300:])
        self.python = os.path.join(self.venv, "bin", "python")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def pip_install(self, folder):
        # The source is copied first, so that the build leaves nothing in the tree it came from.
        copy = os.path.join(self.scratch, "source")
        shutil.copytree(folder, copy, ignore=shutil.ignore_patterns("__pycache__"))
        code, output = run([self.python, "-m", "pip", "install", "--no-index", "--no-build-isolation", copy],
                           clean_env())
        self.assertEqual(code, 0, output)

    def test_from_the_source_tree_with_the_library_named_by_the_environment(self):
        self.pip_install(ARGS.source)
        code, output = run([self.python, "-c", check_script()],
                           clean_env(PRELIX10_LIBRARY=ARGS.library, LD_PRELOAD=os.environ.get("LD_PRELOAD", "")))
        self.assertEqual(code, 0, output)
        self.assertIn("library ", output)

    def test_from_an_install_of_the_library_without_being_told_where_it_is(self):
        if not ARGS.cmake or not os.path.exists(os.path.join(ARGS.build_dir, "cmake_install.cmake")):
            self.skipTest("no install rules in this build")
        prefix = os.path.join(self.scratch, "prefix")
        code, output = run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix], clean_env())
        self.assertEqual(code, 0, output)
        folder = os.path.join(prefix, "share", "prelix10", "python")
        if not os.path.exists(os.path.join(folder, "pyproject.toml")):
            self.skipTest("this build installs no Python package (static library)")
        self.pip_install(folder)
        code, output = run([self.python, "-c", check_script()],
                           clean_env(LD_PRELOAD=os.environ.get("LD_PRELOAD", "")))
        self.assertEqual(code, 0, output)
        self.assertIn("library ", output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--cmake")
    parser.add_argument("--build-dir")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
