"""The package's build backend (PEP 517 and PEP 660), standard library only.

It writes a pure-Python wheel of the prelix10 folder (with _paths.py when an install of the library put one
there) and an sdist of this folder. Name, version, summary and Python requirement come from pyproject.toml.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile

_HERE = os.path.dirname(os.path.abspath(__file__))
_PACKAGE = "prelix10"


def _project():
    text = open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8").read()
    section = text.split("[project]", 1)[1].split("\n[", 1)[0]

    def field(name):
        match = re.search(r'^%s\s*=\s*"([^"]*)"' % re.escape(name), section, re.M)
        if not match:
            raise RuntimeError("pyproject.toml has no project %s" % name)
        return match.group(1)
    return {"name": field("name"), "version": field("version"), "summary": field("description"),
            "requires_python": field("requires-python")}


def _metadata(project):
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + project["version"],
             "Summary: " + project["summary"], "Requires-Python: " + project["requires_python"],
             "Classifier: Programming Language :: Python :: 3", "Classifier: Typing :: Typed"]
    readme = os.path.join(_HERE, "README.md")
    if os.path.exists(readme):
        lines.append("Description-Content-Type: text/markdown")
        return "\n".join(lines) + "\n\n" + open(readme, encoding="utf-8").read()
    return "\n".join(lines) + "\n"


def _package_files():
    folder = os.path.join(_HERE, _PACKAGE)
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py") or name == "py.typed":
            yield os.path.join(folder, name), _PACKAGE + "/" + name


def _dist_info(project):
    return "%s-%s.dist-info" % (project["name"], project["version"])


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (path, digest, len(data))


def _write_wheel(directory, files, project):
    name = "%s-%s-py3-none-any.whl" % (project["name"], project["version"])
    info = _dist_info(project)
    entries = list(files) + [
        (info + "/METADATA", _metadata(project).encode()),
        (info + "/WHEEL", b"Wheel-Version: 1.0\nGenerator: prelix10_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"),
        (info + "/top_level.txt", (_PACKAGE + "\n").encode()),
    ]
    record = "\n".join(_record_line(path, data) for path, data in entries) + "\n%s/RECORD,,\n" % info
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in entries + [(info + "/RECORD", record.encode())]:
            entry = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            entry.external_attr = 0o644 << 16
            wheel.writestr(entry, data, zipfile.ZIP_DEFLATED)
    return name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    info = os.path.join(metadata_directory, _dist_info(project))
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as out:
        out.write(_metadata(project))
    return _dist_info(project)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = [(archive, open(path, "rb").read()) for path, archive in _package_files()]
    return _write_wheel(wheel_directory, files, _project())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A .pth file that puts this folder on the path: edits here are seen at once.
    project = _project()
    files = [("__editable__.%s.pth" % project["name"], (_HERE + "\n").encode())]
    return _write_wheel(wheel_directory, files, project)


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = "%s-%s" % (project["name"], project["version"])
    name = base + ".tar.gz"
    members = [(os.path.join(_HERE, n), n) for n in ("pyproject.toml", "README.md", "prelix10_build.py")
               if os.path.exists(os.path.join(_HERE, n))] + list(_package_files())
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for path, archive in members:
            sdist.add(path, arcname=base + "/" + archive)
        data = _metadata(project).encode()
        entry = tarfile.TarInfo(base + "/PKG-INFO")
        entry.size, entry.mtime, entry.mode = len(data), int(time.time()), 0o644
        sdist.addfile(entry, io.BytesIO(data))
    return name
