"""Z9API.Z9Map and the package's Map: mapping lines in, paths translated
either way, reversed and joined maps, and the texts read back."""

import os
import subprocess
import sys
import textwrap

import pytest

import Z9
import Z9API

STANDIN = os.path.abspath(Z9.__file__)


def make(*lines, cls=Z9.Map):
    m = cls()
    for line in lines:
        if isinstance(line, tuple):
            m.insert(*line)
        else:
            m.insert(line)
    return m


@pytest.mark.parametrize("lines, path, direction, want", [
    (["//depot/a/... //ws/a/..."], "//depot/a/x", 1, "//ws/a/x"),
    (["//depot/a/... //ws/a/..."], "//ws/a/x", 0, "//depot/a/x"),
    (["//depot/a/... //ws/a/..."], "//depot/a/x", 7, "//ws/a/x"),
    (["//depot/a/... //ws/a/..."], "//depot/a/x", True, "//ws/a/x"),
    (["//depot/a/... //ws/a/..."], "//depot/b/x", 1, None),
    (["//depot/a/... //ws/a/..."], "//depot/a/x", 0, None),
    (["//depot/... //ws/...", "-//depot/a/b/..."], "//depot/a/b/c", 1, None),
    (["//depot/... //ws/...", "-//depot/a/b/..."], "//depot/a/c", 1, "//ws/a/c"),
    (["//depot/*.c //ws/src/*.c"], "//ws/src/main.c", 0, "//depot/main.c"),
    ([], "//depot/a/x", 1, None),
])
def test_translate(lines, path, direction, want):
    assert make(*lines).translate(path, direction) == want


def test_translate_defaults_to_left_to_right():
    m = make("//depot/a/... //ws/a/...")
    assert m.translate("//depot/a/x") == "//ws/a/x"
    assert m.translate("//ws/a/x") is None


# An exclude line alone maps nothing and the engine drops it, so exclude
# cases come after an include they narrow.
DEPOT_TO_ITSELF = "//depot/... //depot/..."
DEPOT_TO_WS = "//depot/... //ws/..."


def last_line(*lines):
    m = make(*lines)
    return m.lhs()[-1], m.rhs()[-1], m.as_array()[-1]


# One whole line in; the map's last line read back.
@pytest.mark.parametrize("line, lhs, rhs, as_array", [
    ("//depot/a/... //ws/a/...", "//depot/a/...", "//ws/a/...", "//depot/a/... //ws/a/..."),
    ("//depot/a/...   //ws/a/...", "//depot/a/...", "//ws/a/...", "//depot/a/... //ws/a/..."),
    # blanks outside quotes are dropped anywhere after the first one
    ("//depot/a/... //ws/ a/...", "//depot/a/...", "//ws/a/...", "//depot/a/... //ws/a/..."),
    ("//depot/a/...", "//depot/a/...", "//depot/a/...", "//depot/a/... //depot/a/..."),
    ((DEPOT_TO_ITSELF, "-//depot/a/b/..."), "-//depot/a/b/...", "//depot/a/b/...",
     "-//depot/a/b/... //depot/a/b/..."),
    ("+//depot/x/... //ws/y/...", "+//depot/x/...", "//ws/y/...", "+//depot/x/... //ws/y/..."),
    ("&//depot/x/... //ws/y/...", "&//depot/x/...", "//ws/y/...", "&//depot/x/... //ws/y/..."),
    ('"//depot/a b/..." //ws/ab/...', '"//depot/a b/..."', "//ws/ab/...",
     '"//depot/a b/..." "//ws/ab/..."'),
    ((DEPOT_TO_WS, '"-//depot/a b/..." "//ws/a b/..."'), '"-//depot/a b/..."', '"//ws/a b/..."',
     '"-//depot/a b/..." "//ws/a b/..."'),
    ('//depot/a/... //ws/"my dir"/...', "//depot/a/...", '"//ws/my dir/..."',
     '"//depot/a/..." "//ws/my dir/..."'),
    # a leading blank leaves the left half empty
    (" //ws/a/...", "", "//ws/a/...", " //ws/a/..."),
])
def test_insert_line(line, lhs, rhs, as_array):
    lines = line if isinstance(line, tuple) else (line,)
    assert last_line(*lines) == (lhs, rhs, as_array)


# Two texts in; the marker of the right one wins.
@pytest.mark.parametrize("before, left, right, as_array", [
    (None, "//depot/a/...", "//ws/a/...", "//depot/a/... //ws/a/..."),
    (None, "//depot/a/...", "+//ws/a/...", "+//depot/a/... //ws/a/..."),
    (DEPOT_TO_WS, "-//depot/a/...", "//ws/a/...", "-//depot/a/... //ws/a/..."),
    (None, "-//depot/a/...", "+//ws/a/...", "+//depot/a/... //ws/a/..."),
    (None, "+//depot/a/...", "&//ws/a/...", "&//depot/a/... //ws/a/..."),
    (None, " \t//depot/a/...", "\t //ws/a/...", "//depot/a/... //ws/a/..."),
    (None, '"//depot/a b/..."', "//ws/ab/...", '"//depot/a b/..." "//ws/ab/..."'),
    (DEPOT_TO_WS, '"-//depot/a b/..."', "//ws/a b/...", '"-//depot/a b/..." "//ws/a b/..."'),
    # a blank inside quotes is kept, so the '-' after it is no marker
    (None, '" -//depot/x/..."', "//ws/x/...", '" -//depot/x/..." "//ws/x/..."'),
    # only the first character can be a marker
    (None, "//depot/a-b/...", "//ws/+/...", "//depot/a-b/... //ws/+/..."),
])
def test_insert_two_texts(before, left, right, as_array):
    lines = ((before,) if before else ()) + ((left, right),)
    assert last_line(*lines)[2] == as_array


def test_an_exclude_line_from_one_text_maps_nothing():
    m = make(DEPOT_TO_WS, "-//depot/a/b/...")
    assert m.translate("//depot/a/b/c") is None
    assert m.translate("//depot/a/c") == "//ws/a/c"


def test_overlay_from_the_right_marker_keeps_both_lines():
    m = make("//depot/a/... //ws/a/...", ("//depot/b/...", "+//ws/a/..."))
    assert m.as_array() == ["//depot/a/... //ws/a/...", "+//depot/b/... //ws/a/..."]
    assert m.translate("//depot/a/x") == "//ws/a/x"
    assert m.translate("//depot/b/x") == "//ws/a/x"
    # back from the workspace the overlay, the later line, wins
    assert m.translate("//ws/a/x", 0) == "//depot/b/x"


def test_translate_array():
    m = make("//depot/a/... //ws/a/...", "&//depot/a/... //ws/b/...")
    assert sorted(m.translate_array("//depot/a/x")) == ["//ws/a/x", "//ws/b/x"]
    assert m.translate_array("//ws/b/x", 0) == ["//depot/a/x"]
    assert m.translate_array("//depot/c/x") is None
    assert make().translate_array("//depot/a/x") is None


@pytest.mark.parametrize("lines, count", [
    ([], 0),
    (["//depot/a/... //ws/a/..."], 1),
    (["//depot/a/... //ws/a/...", "-//depot/a/b/..."], 2),
    # a later line that covers an earlier one leaves it out
    (["-//depot/a/...", "//depot/... //ws/..."], 1),
])
def test_count(lines, count):
    assert make(*lines).count() == count


def test_clear():
    m = make("//depot/a/... //ws/a/...")
    assert m.clear() is None
    assert m.count() == 0 and m.translate("//depot/a/x") is None


@pytest.mark.parametrize("lines, text", [
    ([], "Z9.Map object: (empty)"),
    (["//depot/a/... //ws/a/..."], "Z9.Map object: \n\t//depot/a/... //ws/a/...\n"),
    ([DEPOT_TO_WS, '"-//depot/a b/..."', "+//depot/c/... //ws/c/..."],
     "Z9.Map object: \n\t//depot/... //ws/...\n\t-//depot/a b/... //ws/a b/...\n"
     "\t+//depot/c/... //ws/c/...\n"),
])
def test_repr(lines, text):
    assert repr(make(*lines)) == text
    assert repr(make(*lines, cls=Z9API.Z9Map)) == text


class Tagged(Z9.Map):
    def __init__(self):
        super().__init__()
        self.tag = "made"


def test_reverse_makes_an_uninitialised_object_of_the_subclass():
    m = make("//depot/a/... //ws/a/...", "-//depot/a/b/...", cls=Tagged)
    r = m.reverse()
    assert type(r) is Tagged and r is not m
    assert not hasattr(r, "tag")
    assert r.as_array() == ["//ws/a/... //depot/a/...", "-//ws/a/b/... //depot/a/b/..."]
    assert r.translate("//ws/a/x") == "//depot/a/x"
    assert r.translate("//ws/a/b/x") is None
    assert m.tag == "made"
    assert m.translate("//depot/a/x") == "//ws/a/x"
    assert m.as_array() == ["//depot/a/... //ws/a/...", "-//depot/a/b/... //ws/a/b/..."]


def test_reverse_of_the_base_type_and_an_empty_map():
    r = make(cls=Z9API.Z9Map).reverse()
    assert type(r) is Z9API.Z9Map and r.count() == 0


def test_join_translates_through_both():
    depot = make("//depot/a/... //ws/a/...", "-//depot/a/tmp/...")
    local = make("//ws/... /home/u/ws/...", cls=Tagged)
    j = Z9API.Z9Map.join(depot, local)
    assert type(j) is Z9.Map
    assert j.translate("//depot/a/x") == "/home/u/ws/a/x"
    assert j.translate("/home/u/ws/a/x", 0) == "//depot/a/x"
    assert j.translate("//depot/a/tmp/x") is None
    # the inputs are unchanged
    assert depot.translate("//depot/a/x") == "//ws/a/x"
    assert local.translate("//ws/a/x") == "/home/u/ws/a/x"
    assert Z9.Map.join(depot, local).as_array() == j.as_array()


# The joined map folds case as its left map does, whatever the right one does.
@pytest.mark.parametrize("left_sensitive, right_sensitive, want", [
    (False, True, "/home/u/ws/a/x"),
    (True, False, None),
    (False, False, "/home/u/ws/a/x"),
])
def test_join_keeps_the_left_case_mode(left_sensitive, right_sensitive, want):
    depot = make("//depot/a/... //ws/a/...")
    local = make("//ws/... /home/u/ws/...")
    depot.set_case_sensitivity(left_sensitive)
    local.set_case_sensitivity(right_sensitive)
    j = Z9.Map.join(depot, local)
    assert j.translate("//DEPOT/A/x") == want
    assert j.translate("//depot/a/x") == "/home/u/ws/a/x"


def test_case_sensitivity_travels_with_reverse():
    m = make("//depot/a/... //ws/a/...")
    assert m.translate("//DEPOT/A/x") is None
    assert m.set_case_sensitivity(False) is None
    assert m.translate("//DEPOT/A/x") == "//ws/a/x"
    assert m.reverse().translate("//WS/A/x") == "//depot/a/x"
    m.set_case_sensitivity(True)
    assert m.translate("//DEPOT/A/x") is None


def run_join_with(tmp_path, package_source):
    """join in a fresh interpreter whose Z9 package has the given source;
    the exception raised, as its type name and text."""
    pkg = tmp_path / "Z9"
    pkg.mkdir()
    (pkg / "__init__.py").write_text(package_source)
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(tmp_path), os.path.dirname(os.path.abspath(Z9API.__file__))])
    probe = textwrap.dedent("""
        import Z9API
        a = Z9API.Z9Map()
        a.insert("//depot/... //ws/...")
        try:
            Z9API.Z9Map.join(a, a)
        except Exception as e:
            print(type(e).__name__)
            print(e)
        """)
    r = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True,
                       text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return r.stdout.splitlines()


def standin_source():
    with open(STANDIN) as f:
        source = f.read()
    assert "\nclass Map(Z9API.Z9Map):\n    pass\n" in source
    return source


@pytest.mark.parametrize("change, want", [
    (lambda s: s.replace("class Map(", "class _HiddenMap("),
     ["AttributeError", "Could not find class Z9.Map"]),
    (lambda s: s + "\ndef Map():\n    return 'not a map'\n",
     ["TypeError", "Z9.Map() did not return a Z9.Map object"]),
    (lambda s: s + "\ndef Map():\n    raise KeyError('no maps today')\n",
     ["KeyError", "'no maps today'"]),
])
def test_join_with_a_package_that_fails(tmp_path, change, want):
    assert run_join_with(tmp_path, change(standin_source())) == want


@pytest.mark.parametrize("call", [
    lambda m: m.insert(True),
    lambda m: m.insert("//depot/... //ws/...", False),
    lambda m: m.translate(True),
    lambda m: m.translate_array(1),
    lambda m: m.insert(b"//depot/... //ws/..."),
    lambda m: m.insert("//depot/...", b"//ws/..."),
    lambda m: m.translate(b"//depot/a"),
    lambda m: m.translate("//depot/a", "1"),
    lambda m: m.insert(),
    lambda m: m.insert("a", "b", "c"),
    lambda m: Z9API.Z9Map.join(m, "//depot/... //ws/..."),
    lambda m: Z9API.Z9Map.join(m, object()),
    lambda m: Z9API.Z9Map.join(m),
    lambda m: m.set_case_sensitivity(1),
    lambda m: m.set_case_sensitivity(None),
    lambda m: m.set_case_sensitivity(),
])
def test_argument_types(call):
    m = make("//depot/a/... //ws/a/...")
    with pytest.raises(TypeError):
        call(m)
    assert m.as_array() == ["//depot/a/... //ws/a/..."]


def test_direction_out_of_range():
    with pytest.raises(OverflowError):
        make("//depot/a/... //ws/a/...").translate("//depot/a/x", -1)


# A text cut at a NUL would map more than the caller wrote: the whole
# depot for the first two lines, a shorter path for the last ones.
@pytest.mark.parametrize("call", [
    lambda m: m.insert("//depot/...\0secret/... //ws/..."),
    lambda m: m.insert("//depot/...\0/private/...", "//ws/..."),
    lambda m: m.insert("//depot/a/...", "//ws/\0..."),
    lambda m: m.translate("//depot/a/x\0/y"),
    lambda m: m.translate_array("//ws/a/x\0", 0),
])
def test_nul_in_a_str_is_refused(call):
    m = make(DEPOT_TO_WS, "-//depot/secret/...")
    view = m.as_array()
    with pytest.raises(ValueError, match="embedded null character"):
        call(m)
    assert m.as_array() == view
    assert m.translate("//depot/secret/x") is None


def test_non_ascii_paths():
    m = make("//depot/caf\u00e9/... //ws/\u65e5\u672c/...")
    assert m.translate("//depot/caf\u00e9/x") == "//ws/\u65e5\u672c/x"
    assert m.lhs() == ["//depot/caf\u00e9/..."]
