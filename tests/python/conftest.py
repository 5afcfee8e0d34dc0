import os

import pytest

import Z9
import Z9API

MODULE_DIR = os.path.dirname(os.path.abspath(Z9API.__file__))
PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(Z9.__file__)))


@pytest.fixture
def child_env():
    """The environment of a child interpreter that finds the module and the
    stand-in package where this one found them."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([MODULE_DIR, PACKAGE_PARENT])
    return env
