"""Forms through the adapter: form text to form objects and back, value
type errors, definitions given by the program, missing definitions by
exception level, and the encoding of results."""

import pytest

import Z9
import Z9API

CLIENT_TEXT = (
    "Client:\tws1\n\n"
    "Owner:\tann\n\n"
    "Description:\n\tFirst line.\n\tSecond line.\n\n"
    "Root:\t/home/ann/ws1\n\n"
    "Options:\tnoallwrite noclobber\n\n"
    "LineEnd:\tlocal\n\n"
    "View:\n\t//depot/... //ws1/...\n\t\"//depot/a b/...\" \"//ws1/a b/...\"\n"
)

CHANGE_TEXT = (
    "Change:\tnew\n\n"
    "Client:\tws1\n\n"
    "User:\tann\n\n"
    "Status:\tnew\n\n"
    "Description:\n\tFix the frobnicator.\n\n"
    "Jobs:\n\tjob000001\n\n"
    "Files:\n\t//depot/a.c\n\t//depot/b.c\n"
)

USER_TEXT = (
    "User:\tann\n\n"
    "Email:\tann@example.org\n\n"
    "FullName:\tAnn Other\n\n"
    "Reviews:\n\t//depot/a/...\n"
)

WIDGET_DEF = ("Widget;code:901;rq;len:32;;Colour;code:902;type:select;val:red/blue;;"
              "Parts;code:903;type:llist;len:64;;Notes;code:904;type:text;;")
WIDGET_TEXT = "Widget:\tw1\n\nColour:\tred\n\nParts:\n\tbolt\n\tnut\n\nNotes:\n\tTwo lines\n\there.\n"


@pytest.fixture
def z9():
    return Z9API.Z9Adapter()


@pytest.mark.parametrize("kind, text, expected", [
    ("client", CLIENT_TEXT, {
        "Client": "ws1", "Owner": "ann", "Description": "First line.\nSecond line.\n",
        "Root": "/home/ann/ws1", "Options": "noallwrite noclobber", "LineEnd": "local",
        "View": ["//depot/... //ws1/...", '"//depot/a b/..." "//ws1/a b/..."']}),
    ("change", CHANGE_TEXT, {
        "Change": "new", "Client": "ws1", "User": "ann", "Status": "new",
        "Description": "Fix the frobnicator.\n", "Jobs": ["job000001"],
        "Files": ["//depot/a.c", "//depot/b.c"]}),
    ("user", USER_TEXT, {
        "User": "ann", "Email": "ann@example.org", "FullName": "Ann Other",
        "Reviews": ["//depot/a/..."]}),
])
def test_parse_and_format_round_trip(z9, kind, text, expected):
    form = z9.parse_spec(kind, text)
    assert isinstance(form, Z9.Spec)
    assert dict(form) == expected
    again = z9.format_spec(kind, form)
    assert isinstance(again, str)
    assert dict(z9.parse_spec(kind, again)) == expected


def test_form_object_knows_its_field_names(z9):
    form = z9.parse_spec("user", USER_TEXT)
    assert list(form.fields.items())[:3] == [("user", "User"), ("type", "Type"),
                                             ("email", "Email")]
    assert len(form.fields) == 10


def test_defined_form_round_trip_and_latest_definition_wins(z9):
    assert z9.define_spec("widget", WIDGET_DEF) is True
    form = z9.parse_spec("widget", WIDGET_TEXT)
    assert dict(form) == {"Widget": "w1", "Colour": "red", "Parts": ["bolt", "nut"],
                          "Notes": "Two lines\nhere.\n"}
    assert z9.format_spec("widget", form) == WIDGET_TEXT

    # A definition of a built-in type replaces it: the later fields are
    # then unknown.
    z9.define_spec("client", "Client;code:301;rq;len:32;;Owner;code:304;len:32;;")
    assert z9.format_spec("client", {"Client": "c", "Owner": "o", "Root": "/r"}) == \
        "Client:\tc\n\nOwner:\to\n"
    with pytest.raises(Z9.Z9Exception, match="Unknown field name .Description."):
        z9.parse_spec("client", CLIENT_TEXT)
    # Definitions belong to one adapter.
    assert dict(Z9API.Z9Adapter().parse_spec("client", CLIENT_TEXT))["Root"] == "/home/ann/ws1"


def test_comments_of_list_fields(z9):
    text = ("Client:\tc\n\nRoot:\t/r\n\nView:\n\t//d/... //c/... ## all of it\n"
            "\t## on a line of its own\n\t//d/x/... //c/x/...\n")
    form = z9.parse_spec("client", text)
    assert form["View"] == ["//d/... //c/... ## all of it", "## on a line of its own",
                            "//d/x/... //c/x/..."]


def test_format_accepts_single_text_and_bytes_for_lists(z9):
    text = z9.format_spec("client", {"Client": "c", "Root": b"/r", "View": "//d/... //c/..."})
    assert text == "Client:\tc\n\nRoot:\t/r\n\nView:\n\t//d/... //c/...\n"
    text = z9.format_spec("client", {"Client": "c", "View": [b"//d/... //c/...", "//e/... //c/e/..."]})
    assert text.endswith("View:\n\t//d/... //c/...\n\t//e/... //c/e/...\n")


@pytest.mark.parametrize("values, message", [
    ({"Root": 5}, "Spec field 'Root' must be str or bytes, not int"),
    ({"Root": ["/r"]}, "Spec field 'Root' must be str or bytes, not list"),
    ({"View": ["//d/... //c/...", 7]}, "Spec field 'View' must contain only str or bytes, not int"),
    ({"View": {"a": "b"}}, "Spec field 'View' must be str, bytes or list, not dict"),
    ({"View": ("a", "b")}, "Spec field 'View' must be str, bytes or list, not tuple"),
])
def test_value_type_errors(z9, values, message):
    form = {"Client": "c"}
    form.update(values)
    for level in (0, 2):
        z9.exception_level = level
        with pytest.raises(TypeError) as raised:
            z9.format_spec("client", form)
        assert str(raised.value) == message


def test_format_takes_only_dicts(z9):
    with pytest.raises(TypeError):
        z9.format_spec("client", [("Client", "c")])
    # A dict subclass is a dict.
    assert z9.format_spec("client", Z9.Spec({})) == ""


@pytest.mark.parametrize("level", [1, 2])
def test_unknown_form_type_raises_above_level_0(z9, level):
    z9.exception_level = level
    for call, label in ((lambda: z9.format_spec("gizmo", {}), "format_spec"),
                        (lambda: z9.parse_spec("gizmo", "Gizmo: g\n"), "parse_spec")):
        with pytest.raises(Z9.Z9Exception) as raised:
            call()
        text = raised.value.args[0][0]
        assert text == "[Z9.%s()] No spec definition for gizmo objects." % label


def test_unknown_form_type_and_bad_text_at_level_0(z9):
    z9.exception_level = 0
    assert z9.format_spec("gizmo", {}) is False
    assert z9.parse_spec("gizmo", "Gizmo: g\n") is False
    assert z9.parse_spec("client", "Nonsense:\tx\n") is False


def test_bad_form_text_raises_with_the_parse_error(z9):
    with pytest.raises(Z9.Z9Exception) as raised:
        z9.parse_spec("client", "Client:\tc\n\nNonsense:\tx\n")
    text = raised.value.args[0][0]
    assert text.startswith("[Z9.parse_spec()] ")
    assert "Nonsense" in text and "line 3" in text


def test_exception_text_alone_at_low_api_level(z9):
    z9.api_level = 67
    with pytest.raises(Z9.Z9Exception) as raised:
        z9.format_spec("gizmo", {})
    assert raised.value.args == ("[Z9.format_spec()] No spec definition for gizmo objects.",)


def test_encoding_setting_leaves_parsed_values_as_str(z9):
    assert z9.encoding == ""
    z9.encoding = "raw"
    assert z9.encoding == "raw"
    assert "encoding" in z9.__members__
    form = z9.parse_spec("user", USER_TEXT)
    assert form["User"] == "ann" and form["Reviews"] == ["//depot/a/..."]
    # Field names are results, so they follow the encoding.
    assert form.fields["user"] == b"User"
    z9.encoding = None
    assert z9.encoding == ""

