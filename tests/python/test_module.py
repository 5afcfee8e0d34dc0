"""Start-up of the Z9API module with the companion package, its types and
its module function identify()."""

import os
import subprocess
import sys
import textwrap

import pytest

import Z9
import Z9API

STANDIN = os.path.abspath(Z9.__file__)


def test_import_with_the_standin():
    assert issubclass(Z9.Map, Z9API.Z9Map)
    assert issubclass(Z9.Z9Exception, Exception)
    form = Z9.Spec({"client": "Client"})
    assert isinstance(form, dict) and form.fields == {"client": "Client"}


@pytest.mark.parametrize("name, doc, subclassable", [
    ("Z9Adapter", "Z9Adapter - base class for Z9", True),
    ("Z9Map", "Z9Map - client mapping interface", True),
    ("Z9MergeData", "Z9MergeData - contains merge information for resolve", False),
    ("Z9ActionMergeData",
     "Z9ActionMergeData - contains action merge information for resolve", False),
    ("Z9Message", "Z9Message - errors and warnings", False),
])
def test_types(name, doc, subclassable):
    t = getattr(Z9API, name)
    assert t.__module__ == "Z9API" and t.__name__ == name
    assert t.__doc__ == doc
    if subclassable:
        type("Sub", (t,), {})
    else:
        with pytest.raises(TypeError):
            type("Sub", (t,), {})


def test_module_facts():
    assert Z9API.__doc__ == "Z9 Python Adapter Module"
    assert not hasattr(Z9API, "Error")


@pytest.mark.parametrize("name", ["Z9MergeData", "Z9ActionMergeData"])
def test_resolve_data_not_made_from_python(name):
    with pytest.raises(TypeError):
        getattr(Z9API, name)()


def test_message_made_from_python_holds_nothing():
    m = Z9API.Z9Message()
    assert (m.severity, m.generic, m.msgid, m.dict) == (None, None, None, None)
    assert str(m) == ""
    with pytest.raises(AttributeError):
        m.other


def run_with_package(tmp_path, package_source, code="import Z9API"):
    """Runs code in a fresh interpreter that finds the given Z9 package."""
    pkg = tmp_path / "Z9"
    pkg.mkdir()
    (pkg / "__init__.py").write_text(package_source)
    env = dict(os.environ)
    module_dir = os.path.dirname(os.path.abspath(Z9API.__file__))
    env["PYTHONPATH"] = os.pathsep.join([str(tmp_path), module_dir])
    probe = textwrap.dedent(f"""
        try:
            {code}
        except BaseException as e:
            print(type(e).__module__ + "." + type(e).__qualname__)
            print(e)
        else:
            print("imported")
        """)
    r = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True,
                       text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return r.stdout.splitlines()


def standin_without(name):
    with open(STANDIN) as f:
        source = f.read()
    marker = f"class {name}"
    assert marker in source
    return source.replace(marker, f"class _Hidden{name}")


def test_standin_in_a_fresh_interpreter(tmp_path):
    with open(STANDIN) as f:
        assert run_with_package(tmp_path, f.read(),
                                "import Z9API; import Z9; Z9.Map") == ["imported"]


@pytest.mark.parametrize("name", ["Z9Exception", "OutputHandler", "Progress"])
@pytest.mark.parametrize("first", ["Z9API", "Z9"])
def test_missing_name_fails_the_import(tmp_path, name, first):
    out = run_with_package(tmp_path, standin_without(name), f"import {first}")
    assert out == ["Z9API.Error", f"Could not find Z9.{name}."]


def test_failing_package_import_passes_its_exception(tmp_path):
    out = run_with_package(tmp_path, "raise KeyError('broken package')\n")
    assert out == ["builtins.KeyError", "'broken package'"]


def test_no_package_at_all(tmp_path):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(os.path.abspath(Z9API.__file__))
    r = subprocess.run([sys.executable, "-c", "import Z9API"], env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode != 0
    assert "No module named 'Z9'" in r.stderr


def test_identify():
    lines = Z9API.identify().split("\n")
    assert lines[-1] == ""
    lines = lines[:-1]
    assert len(lines) == 10
    assert lines[4].startswith("Version of OpenSSL Libraries: OpenSSL ")
    assert lines[7:] == [
        "Extensions/scripting support built-in.",
        "Parallel sync threading built-in.",
        "Rev. Z9PYTHON/LINUX68X86_64/2026.2/3176729 (2026.2/3151160 API) (2026/12/11).",
    ]
