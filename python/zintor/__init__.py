"""Python access to the 7200KV-NXR camera SDK.

    import zintor
    with zintor.Camera(0) as camera:
        camera.exposure_ms = 20
        image = camera.snapshot()   # NumPy array, first sensor row first

The shared library is taken from ZINTOR_LIBRARY, or found next to the package
or in the lib folder of the prefix it is installed under.
"""

from .camera import IMAGE_TYPES, Camera, frame_layout, list_cameras, version
from .errors import ERROR_MEANINGS, ZintorError, describe

__all__ = ["Camera", "ZintorError", "ERROR_MEANINGS", "IMAGE_TYPES", "describe", "frame_layout", "list_cameras",
           "version"]
