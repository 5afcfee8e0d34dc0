"""The callback objects of Z9Adapter: handler, progress, input, resolver,
the break callable, and the result lists a command fills."""

import pytest

import Z9
import Z9API


@pytest.fixture
def z9():
    return Z9API.Z9Adapter()


class Handler(Z9.OutputHandler):
    pass


class Meter(Z9.Progress):
    pass


@pytest.mark.parametrize("name, good, text", [
    ("handler", Handler, "Iterator must be an instance of Z9.Iterator."),
    ("progress", Meter, "Progress must be an instance of Z9.Progress."),
])
def test_handler_and_progress_take_only_the_package_classes(z9, name, good, text):
    assert getattr(z9, name) is None
    obj = good()
    setattr(z9, name, obj)
    assert getattr(z9, name) is obj
    for wrong in (object(), 5, "text", Handler if name == "progress" else Meter):
        with pytest.raises(TypeError) as raised:
            setattr(z9, name, wrong)
        assert str(raised.value) == text
        assert getattr(z9, name) is obj
    setattr(z9, name, None)
    assert getattr(z9, name) is None


@pytest.mark.parametrize("name", ["input", "resolver"])
def test_input_and_resolver_take_any_object(z9, name):
    assert getattr(z9, name) is None
    for value in (["a", "b"], ("x",), {"Client": "ws"}, "text", 7, object()):
        setattr(z9, name, value)
        assert getattr(z9, name) is value


def test_result_lists_start_empty_and_are_read_only(z9):
    for name in ("errors", "warnings", "messages", "track_output"):
        assert getattr(z9, name) == []
        # The same list each time: the attributes show the live lists.
        assert getattr(z9, name) is getattr(z9, name)
        with pytest.raises(AttributeError):
            setattr(z9, name, [])


def test_members_hold_the_callback_rows_in_table_order(z9):
    members = z9.__members__
    rows = ["input", "resolver", "handler", "progress", "errors", "warnings", "messages",
            "z9config_files", "track_output", "__members__"]
    assert [m for m in members if m in rows] == rows


def test_setbreak_takes_a_callable_or_none(z9):
    assert z9.setbreak(lambda: True) is None
    assert z9.setbreak(None) is None
    with pytest.raises(TypeError):
        z9.setbreak(5)


def test_message_made_from_python_holds_nothing():
    m = Z9API.Z9Message()
    assert (m.severity, m.generic, m.msgid, m.dict) == (None, None, None, None)
    assert str(m) == ""
