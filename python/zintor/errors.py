"""The SDK's error codes and the exception that carries them."""

#: Meaning of each error code (code 10 is not used, 0 means no error).
ERROR_MEANINGS = {
    1: "camera not ready: not initialised, busy with another acquisition mode, or no image yet",
    2: "camera not available: not present, or in use by another process",
    3: "a thread or its event could not be created",
    4: "preview window not created, or no stored size entry matches",
    5: "memory or buffer problem",
    6: "sensor or FPGA register access failed",
    7: "capture window does not fit the sensor or sub-sampling mode",
    8: "frame acquisition failed",
    9: "invalid argument",
    11: "not supported by this camera",
    12: "file step failed (path, recording start or mask update)",
    13: "transfer stopped",
    14: "mask file could not be read or written, or its header does not match",
}


def describe(code):
    """'code 2 (camera not available: ...)'."""
    return "code %d (%s)" % (code, ERROR_MEANINGS.get(code, "unknown"))


class ZintorError(Exception):
    """A failed SDK call.

    ``call`` names the export, ``codes`` lists the error codes it reported,
    oldest first, and ``code`` is the first of them (0 when there was none).
    """

    def __init__(self, call, codes=(), message=None):
        self.call = call
        self.codes = list(codes)
        self.code = self.codes[0] if self.codes else 0
        if message is None:
            if self.codes:
                message = "%s failed: %s" % (call, ", then ".join(describe(c) for c in self.codes))
            else:
                message = "%s failed without an error code" % call
        super().__init__(message)
