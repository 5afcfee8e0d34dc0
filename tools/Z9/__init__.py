"""Stand-in for the companion package Z9: the few names the Z9API module
takes from it, and nothing more."""


class Z9Exception(Exception):
    """Raised by Z9API for failed commands and settings."""


class OutputHandler:
    """Base of output handlers: every method answers 0, leaving the item in
    the command's results."""

    def outputText(self, text):
        return 0

    def outputBinary(self, data):
        return 0

    def outputInfo(self, info):
        return 0

    def outputStat(self, stat):
        return 0

    def outputMessage(self, message):
        return 0


class Progress:
    """Base of progress objects: every method does nothing."""

    def init(self, type):
        pass

    def setDescription(self, description, units):
        pass

    def setTotal(self, total):
        pass

    def update(self, position):
        pass

    def done(self, fail):
        pass


# Z9API takes the three classes above while it starts, so it is imported
# only after they exist.
import Z9API  # noqa: E402


class Map(Z9API.Z9Map):
    pass


class Spec(dict):
    """A form: a dict that also knows the names of its fields."""

    def __init__(self, fieldmap=None):
        dict.__init__(self)
        self.fields = dict(fieldmap or {})
