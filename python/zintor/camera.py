"""A Pythonic camera object over the SDK's exports."""

import ctypes
import os
import time

import numpy as np

from . import _library as lib
from .errors import ZintorError

CAMERA_SLOTS = 32
_NAME_CHARS = 256

# Type codes of Zintor_SaveImage by file extension and by name.
IMAGE_TYPES = {"bmp": 0, "raw": 1, "jpeg": 2, "jpeg70": 3, "jpeg20": 4, "png": 5, "tiff": 6}
_EXTENSIONS = {".bmp": 0, ".raw": 1, ".jpg": 2, ".jpeg": 2, ".png": 5, ".tif": 6, ".tiff": 6}

# Zintor_GetColorMode reports significant bits for the 16-bit-channel modes.
_REPORTED_BITS = {8: 8, 12: 16, 24: 24, 32: 32, 44: 48, 60: 64}

# Settings addressed by filter-value number; all integers.
_FILTER_IDS = {
    "brightness": 1, "contrast": 2, "hue": 3, "saturation": 4, "sharpness": 5,
    "bayer_gain_red": 7, "bayer_gain_green": 8, "bayer_gain_blue": 9, "bayer_gain_auto": 10,
    "gamma": 11, "bayer_mode": 12, "gain": 13, "gain_red": 14, "gain_green1": 15, "gain_green2": 16,
    "gain_blue": 17, "exposure_lines": 18, "gray_mode": 19, "gray_gain_r": 20, "gray_gain_g1": 21,
    "gray_gain_g2": 22, "gray_gain_b": 23, "gray_offset_r": 24, "gray_offset_g1": 25,
    "gray_offset_g2": 26, "gray_offset_b": 27, "gray_gain_auto": 28, "dot_filter": 102, "mask_filter": 103,
}

# AVI layout: frame chunks follow a 232-byte header; sizes and counts are patched when the file is finished.
_AVI_HEADER = 232
_AVI_RIFF_SIZE = 4
_AVI_TOTAL_FRAMES = 48
_RECORD_GRACE_SECONDS = 15.0
_POLL_SECONDS = 0.1


def frame_layout(bits, width, height):
    """Shape, dtype and row stride of an output image of `bits` per pixel.

    Rows are padded to 4 bytes; channels are in memory order (B, G, R[, X]).
    """
    channels = {8: 1, 16: 1, 24: 3, 32: 4, 48: 3, 64: 4}[bits]
    dtype = np.dtype(np.uint16 if bits in (16, 48, 64) else np.uint8)
    stride = (width * bits // 8 + 3) & ~3
    shape = (height, width) if channels == 1 else (height, width, channels)
    return shape, dtype, stride


def _to_array(buffer, bits, width, height):
    shape, dtype, stride = frame_layout(bits, width, height)
    item = dtype.itemsize * (1 if len(shape) == 2 else shape[2])
    strides = (stride, item) if len(shape) == 2 else (stride, item, dtype.itemsize)
    return np.ndarray(shape, dtype, buffer=buffer, strides=strides).copy()


def _last_write(path):
    """Modification time of `path` in nanoseconds; None when there is no file."""
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def _read_u32(path, offset):
    try:
        with open(path, "rb") as file:
            file.seek(offset)
            data = file.read(4)
    except OSError:
        return 0
    return int.from_bytes(data, "little") if len(data) == 4 else 0


class Camera:
    """One SDK instance on one camera.

    ``Camera(slot)`` opens the camera with that number (0..31); ``slot=None``
    opens an instance without selecting a camera. Settings are properties;
    the analog, image and gray settings are stored by the SDK when the camera
    is released (``close()`` or the end of a ``with`` block).
    """

    def __init__(self, slot=0):
        self._sdk = lib.library()
        self._window = self._sdk.ZintorHost_CreateMessageWindow()
        if not self._window:
            raise ZintorError("ZintorHost_CreateMessageWindow")
        self._handle = self._sdk.Zintor_Initialize(self._window)
        if self._handle == 0:
            self._destroy_window()
            raise ZintorError("Zintor_Initialize", message="Zintor_Initialize failed: no instance could be created")
        codes = self._take_codes()
        if 5 in codes:
            self.close()
            raise ZintorError("Zintor_Initialize", codes)
        self.slot = None
        if slot is not None:
            try:
                self._select(slot)
            except Exception:
                self.close()
                raise

    # ---- lifecycle

    def close(self):
        """Releases the instance; the SDK stores the analog, image and gray settings."""
        if getattr(self, "_handle", 0):
            self._sdk.Zintor_Release(self._handle)
            self._handle = 0
        self._destroy_window()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        self.close()

    def _destroy_window(self):
        if getattr(self, "_window", None):
            self._sdk.ZintorHost_DestroyWindow(self._window)
            self._window = None

    @property
    def handle(self):
        if not self._handle:
            raise ZintorError("Camera", message="the camera was released")
        return self._handle

    # ---- error reporting

    def _take_codes(self):
        codes = []
        message = lib.HostMessage()
        while self._sdk.ZintorHost_GetMessage(self._window, ctypes.byref(message), 0):
            if message.message == lib.WM_ERROR:
                codes.append(int(message.lParam))
        while self._sdk.Zintor_GetLastError(self._handle) != 0:
            pass
        return codes

    def _check(self, call, ok=True):
        codes = self._take_codes()
        if not ok or codes:
            raise ZintorError(call, codes)

    def _call(self, name, *args):
        """Calls an export that returns 1 on success."""
        result = getattr(self._sdk, name)(self.handle, *args)
        self._check(name, result != 0)
        return result

    def _acquire(self, name, *args):
        """As _call, telling a camera held by another process apart."""
        result = getattr(self._sdk, name)(self.handle, *args)
        codes = self._take_codes()
        if result != 0 and not codes:
            return result
        if 2 in codes and self.slot is not None and self.is_present(self.slot):
            raise ZintorError(name, codes, "camera %d is in use by another process (%s)"
                              % (self.slot, ZintorError(name, codes)))
        raise ZintorError(name, codes)

    # ---- cameras

    def is_present(self, slot):
        name = ctypes.create_string_buffer(_NAME_CHARS)
        present = self._sdk.Zintor_GetDeviceName(self.handle, slot, name, _NAME_CHARS) != 0
        self._take_codes()
        return present

    def device_name(self, slot=None):
        slot = self.slot if slot is None else slot
        name = ctypes.create_string_buffer(_NAME_CHARS)
        self._call("Zintor_GetDeviceName", slot, name, _NAME_CHARS)
        return name.value.decode()

    def _select(self, slot):
        if not 0 <= slot < CAMERA_SLOTS:
            raise ValueError("camera number %d is outside 0..31" % slot)
        if not self.is_present(slot):
            present = [n for n in range(CAMERA_SLOTS) if self.is_present(n)]
            raise ZintorError("Zintor_GetDeviceName", [2], "no camera at number %d (cameras present: %s)"
                              % (slot, ", ".join(map(str, present)) or "none"))
        if slot != 0:  # initialisation selected camera 0 already
            self._call("Zintor_SetDeviceNumber", slot)
        self.slot = slot

    # ---- information

    @property
    def info(self):
        """Sensor size and the device's gain and exposure limits."""
        record = lib.CameraInfo()
        record.size = ctypes.sizeof(record)
        self._call("Zintor_GetCameraInfo", ctypes.byref(record))
        return {name: getattr(record, name) for name, _ in record._fields_ if name != "reserved"}

    @property
    def frame_size(self):
        """(width, height) of the frames acquisition delivers."""
        divisor = {1: 2, 17: 2, 2: 4, 18: 4, 3: 8, 19: 8}.get(self.subsample, 1)
        return (self._sdk.Zintor_Width(self.handle) // divisor, self._sdk.Zintor_Height(self.handle) // divisor)

    # ---- settings outside the filter table

    def _get_ok(self, name, *args):
        ok = ctypes.c_int32(0)
        value = getattr(self._sdk, name)(self.handle, *args, ctypes.byref(ok))
        self._check(name, ok.value != 0)
        return value

    @property
    def exposure_ms(self):
        """Exposure in milliseconds, in whole sensor lines."""
        return self._get_ok("Zintor_GetRealExposureTime") / 1000.0

    @exposure_ms.setter
    def exposure_ms(self, milliseconds):
        self._call("Zintor_SetRealExposureTime", int(round(milliseconds * 1000)))

    @property
    def color_mode(self):
        """Output bits per pixel: 8, 16, 24, 32, 48 or 64 (not stored by the SDK)."""
        reported = self._sdk.Zintor_GetColorMode(self.handle)
        self._check("Zintor_GetColorMode", reported >= 0)
        return _REPORTED_BITS[reported]

    @color_mode.setter
    def color_mode(self, bits):
        self._call("Zintor_SetColorMode", bits)

    @property
    def window(self):
        """Capture window (x, y, width, height) in sensor pixels (not stored by the SDK)."""
        values = [ctypes.c_int32(0) for _ in range(6)]
        self._sdk.Zintor_GetCaptureWindowEx(self.handle, *[ctypes.byref(v) for v in values])
        h_total, x, width, v_total, y, height = (v.value for v in values)
        return (x, y, width, height)

    @window.setter
    def window(self, rect):
        x, y, width, height = rect
        values = [ctypes.c_int32(0) for _ in range(6)]
        self._sdk.Zintor_GetCaptureWindowEx(self.handle, *[ctypes.byref(v) for v in values])
        self._call("Zintor_SetCaptureWindowEx", values[0].value, x, width, values[3].value, y, height)

    # ---- images

    def _output_layout(self):
        width, height = self.frame_size
        bits = self.color_mode
        shape, dtype, stride = frame_layout(bits, width, height)
        return bits, width, height, stride * height

    def snapshot(self):
        """Takes one frame; returns it as a NumPy array, first sensor row first.

        8 and 16 bits give (height, width) arrays of uint8 and uint16 (12
        significant bits); 24 and 32 bits (height, width, 3 or 4) uint8 in
        B, G, R[, X] order; 48 and 64 bits the same in uint16.
        """
        bits, width, height, size = self._output_layout()
        buffer = ctypes.create_string_buffer(size)
        self._acquire("Zintor_SnapShot", buffer, size, 1)
        return _to_array(buffer, bits, width, height)

    def save(self, path, type=None):
        """Saves the last processed frame; the type comes from the extension unless given."""
        path = os.fspath(path)
        if type is None:
            extension = os.path.splitext(path)[1].lower()
            if extension not in _EXTENSIONS:
                raise ValueError("cannot tell the image type of %r from its extension" % path)
            code = _EXTENSIONS[extension]
        else:
            code = IMAGE_TYPES[type]
        result = self._sdk.Zintor_SaveImage(self.handle, path.encode(), code)
        codes = self._take_codes()
        if result == 0 and not codes:
            raise ZintorError("Zintor_SaveImage", message="Zintor_SaveImage failed: could not write %s" % path)
        if result == 0 or codes:
            raise ZintorError("Zintor_SaveImage", codes)

    def record(self, path, seconds, show=False):
        """Records an AVI file for `seconds`; returns the number of frames written."""
        path = os.fspath(path)
        # The SDK puts the finished file in place of `path`; until then it holds what was there.
        before = _last_write(path)
        self._acquire("Zintor_Record", path.encode(), int(round(seconds * 1000)), 1 if show else 0)
        deadline = time.monotonic() + seconds + _RECORD_GRACE_SECONDS
        try:
            while _last_write(path) == before or _read_u32(path, _AVI_RIFF_SIZE) == 0:
                codes = self._take_codes()
                if 13 in codes:
                    raise ZintorError("Zintor_Record", codes)
                if time.monotonic() > deadline:
                    raise ZintorError("Zintor_Record", message="the recording did not finish in time")
                time.sleep(_POLL_SECONDS)
        finally:
            self._stop()
        return _read_u32(path, _AVI_TOTAL_FRAMES)

    def preview(self, callback=None, seconds=None, frames=None, show=False):
        """Runs the live preview; returns the number of frames delivered.

        `callback(frame, rate)` receives each frame as a NumPy array (as
        ``snapshot``) and the frame rate in frames per second; returning False
        ends the preview. It also ends after `seconds` or `frames`. With
        `show` the SDK's preview window is opened.
        """
        width, height = self.frame_size if show else (0, 0)
        self._call("Zintor_SetPreviewWindow", None, 0, 0, width, height)
        bits, width, height, size = self._output_layout()
        buffer = ctypes.create_string_buffer(size)
        frame_window = self._sdk.ZintorHost_CreateMessageWindow()
        delivered = 0
        start = time.monotonic()
        try:
            self._acquire("Zintor_CallBackPreview", frame_window, buffer, size, 1)
            message = lib.HostMessage()
            while (seconds is None or time.monotonic() - start < seconds) and (frames is None or delivered < frames):
                if not self._sdk.ZintorHost_GetMessage(frame_window, ctypes.byref(message), 100):
                    continue
                if message.message != lib.WM_FRAME:
                    continue
                if message.wParam == 0:
                    if message.lParam == 13:
                        raise ZintorError("Zintor_CallBackPreview", [13])
                    continue
                rate = lib.FrameInfo.from_address(message.wParam).rate / 10.0
                delivered += 1
                if callback is not None and callback(_to_array(buffer, bits, width, height), rate) is False:
                    break
        finally:
            self._stop()
            self._sdk.ZintorHost_DestroyWindow(frame_window)
        return delivered

    def _stop(self):
        self._sdk.Zintor_StopPreview(self.handle)
        self._sdk.Zintor_Close(self.handle)
        self._take_codes()

    # ---- mask references and dialogs

    def update_mask(self, kind):
        """Takes the last frame as the 'dark' or 'white' reference."""
        self._call("Zintor_UpdateMaskData", {"dark": 0, "white": 1}[kind])

    def load_mask(self, path):
        self._call("Zintor_LoadMaskFile", os.fspath(path).encode())

    def save_mask(self, path):
        self._call("Zintor_SaveMaskFile", os.fspath(path).encode())

    def dialog(self, page):
        """Shows the 'analog', 'image' or 'format' property dialog."""
        name = {"analog": "Zintor_SetAnalogDlg", "image": "Zintor_SetImageDlg", "format": "Zintor_SetCameraDlg"}[page]
        self._call(name, None)


def _export_property(pair, read, doc):
    """A property over Zintor_Get<pair> and Zintor_Set<pair>.

    `read` is "ok" for getters with an ok pointer, "flag" for 0/1 getters
    without one (failures show only as posted codes), "plain" for getters
    that return the stored field and cannot fail.
    """
    getter, setter = "Zintor_Get" + pair, "Zintor_Set" + pair

    def get(self):
        if read == "ok":
            return self._get_ok(getter)
        value = getattr(self._sdk, getter)(self.handle)
        if read == "flag":
            self._check(getter)
            return bool(value)
        return value

    def set(self, value):
        self._call(setter, int(value))

    return property(get, set, doc=doc)


_EXPORT_PROPERTIES = {
    "mirror_h": ("MirrorH", "flag", "horizontal mirror (stored)"),
    "mirror_v": ("MirrorV", "flag", "vertical mirror (stored)"),
    "auto_iris": ("AutoIris", "ok", "automatic iris: 0 off, 1 by exposure, 2 by gain (stored)"),
    "subsample": ("SubSample", "plain",
                  "0 none, 1 skip by 2, 2 skip by 4, 17 bin by 2, 18 bin by 4 (not stored by the SDK)"),
    "wait_time": ("WaitTime", "plain", "milliseconds the preview loop sleeps per frame (not stored by the SDK)"),
    "clock": ("HalfClock", "ok", "pixel clock selection 0 24 MHz, 1 12 MHz, 2 48 MHz; the getter reads the "
              "camera, which takes a new selection when acquisition starts"),
}

for _name, (_pair, _read, _doc) in _EXPORT_PROPERTIES.items():
    setattr(Camera, _name, _export_property(_pair, _read, _doc))


def _filter_property(name, number):
    def get(self):
        return self._get_ok("Zintor_GetFilterValue", number)

    def set(self, value):
        self._call("Zintor_SetFilterValue", number, int(value))

    return property(get, set, doc="%s (filter value %d)" % (name.replace("_", " "), number))


for _name, _number in _FILTER_IDS.items():
    setattr(Camera, _name, _filter_property(_name, _number))


def list_cameras():
    """[(number, name)] of every camera attached."""
    with Camera(slot=None) as camera:
        return [(n, camera.device_name(n)) for n in range(CAMERA_SLOTS) if camera.is_present(n)]


def version():
    """The SDK's version number, 0x01950520 for 1.95.5.20."""
    return lib.library().Zintor_GetDllVersion()
