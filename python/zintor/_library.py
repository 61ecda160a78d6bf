"""Loads the SDK's shared library and declares the exports this package uses."""

import ctypes
import ctypes.util
import os
from pathlib import Path

LIBRARY_NAME = "libZintorSdk_7200KV_NXR.so"
SONAME = LIBRARY_NAME + ".1"


class FrameInfo(ctypes.Structure):
    """Record whose address comes with each frame notification."""

    _fields_ = [
        ("size", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("bits", ctypes.c_int32),
        ("rate", ctypes.c_int32),  # tenths of frames per second
        ("reserved", ctypes.c_int32),
        ("buffer", ctypes.c_void_p),
    ]


class CameraInfo(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_int32),
        ("sensorWidth", ctypes.c_int32),
        ("sensorHeight", ctypes.c_int32),
        ("globalGainMin", ctypes.c_int32),
        ("globalGainMax", ctypes.c_int32),
        ("colorGainMin", ctypes.c_int32),
        ("colorGainMax", ctypes.c_int32),
        ("exposureMinLines", ctypes.c_int32),
        ("exposureMaxLines", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
        ("exposureTimeMin", ctypes.c_double),
        ("exposureTimeMax", ctypes.c_double),
    ]


class HostMessage(ctypes.Structure):
    _fields_ = [
        ("message", ctypes.c_uint32),
        ("reserved", ctypes.c_uint32),
        ("wParam", ctypes.c_uint64),
        ("lParam", ctypes.c_int64),
    ]


WM_FRAME = 0x8002
WM_ERROR = 0x8003

_i32 = ctypes.c_int32
_p_i32 = ctypes.POINTER(ctypes.c_int32)
_ptr = ctypes.c_void_p
_str = ctypes.c_char_p

# Export name: (result type, argument types after the handle). None: no handle.
_PROTOTYPES = {
    "Zintor_GetDllVersion": (_i32, None),
    "Zintor_Initialize": (_i32, None),
    "Zintor_Release": (_i32, []),
    "Zintor_GetLastError": (_i32, []),
    "Zintor_EnumDevice": (_i32, [_ptr]),
    "Zintor_GetDeviceName": (_i32, [_i32, _ptr, _i32]),
    "Zintor_SetDeviceNumber": (_i32, [_i32]),
    "Zintor_SetPreviewWindow": (_i32, [_ptr, _i32, _i32, _i32, _i32]),
    "Zintor_CallBackPreview": (_i32, [_ptr, _ptr, _i32, _i32]),
    "Zintor_StopPreview": (_i32, []),
    "Zintor_Close": (_i32, []),
    "Zintor_Capture": (_i32, []),
    "Zintor_SnapShot": (_i32, [_ptr, _i32, _i32]),
    "Zintor_GetImage": (_i32, [_ptr, _i32, _i32]),
    "Zintor_Record": (_i32, [_str, _i32, _i32]),
    "Zintor_SetCaptureWindowEx": (_i32, [_i32] * 6),
    "Zintor_GetCaptureWindowEx": (_i32, [_p_i32] * 6),
    "Zintor_Width": (_i32, []),
    "Zintor_Height": (_i32, []),
    "Zintor_SetColorMode": (_i32, [_i32]),
    "Zintor_GetColorMode": (_i32, []),
    "Zintor_SetSubSample": (_i32, [_i32]),
    "Zintor_GetSubSample": (_i32, []),
    "Zintor_SetWaitTime": (_i32, [_i32]),
    "Zintor_GetWaitTime": (_i32, []),
    "Zintor_SetHalfClock": (_i32, [_i32]),
    "Zintor_GetHalfClock": (_i32, [_p_i32]),
    "Zintor_GetCameraInfo": (_i32, [ctypes.POINTER(CameraInfo)]),
    "Zintor_SetRealExposureTime": (_i32, [_i32]),
    "Zintor_GetRealExposureTime": (_i32, [_p_i32]),
    "Zintor_SetMirrorH": (_i32, [_i32]),
    "Zintor_SetMirrorV": (_i32, [_i32]),
    "Zintor_GetMirrorH": (_i32, []),
    "Zintor_GetMirrorV": (_i32, []),
    "Zintor_SetAutoIris": (_i32, [_i32]),
    "Zintor_GetAutoIris": (_i32, [_p_i32]),
    "Zintor_SetFilterValue": (_i32, [_i32, _i32]),
    "Zintor_GetFilterValue": (_i32, [_i32, _p_i32]),
    "Zintor_SaveImage": (_i32, [_str, _i32]),
    "Zintor_LoadMaskFile": (_i32, [_str]),
    "Zintor_SaveMaskFile": (_i32, [_str]),
    "Zintor_UpdateMaskData": (_i32, [_i32]),
    "Zintor_SetAnalogDlg": (_i32, [_ptr]),
    "Zintor_SetImageDlg": (_i32, [_ptr]),
    "Zintor_SetCameraDlg": (_i32, [_ptr]),
}

_HOST_PROTOTYPES = {
    "ZintorHost_CreateMessageWindow": (_ptr, []),
    "ZintorHost_DestroyWindow": (None, [_ptr]),
    "ZintorHost_GetMessage": (_i32, [_ptr, ctypes.POINTER(HostMessage), ctypes.c_uint32]),
}


def _candidates():
    explicit = os.environ.get("ZINTOR_LIBRARY")
    if explicit:
        return [explicit]
    here = Path(__file__).resolve().parent
    found = []
    # Next to the package, then in a lib folder of any prefix above it
    # (prefix/lib/python3/dist-packages/zintor -> prefix/lib).
    for folder in [here, here.parent] + [p / "lib" for p in here.parents]:
        for name in (SONAME, LIBRARY_NAME):
            if (folder / name).exists():
                found.append(str(folder / name))
    system = ctypes.util.find_library("ZintorSdk_7200KV_NXR")
    return found + ([system] if system else []) + [SONAME]


def _declare(library):
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        if name == "Zintor_Initialize":
            function.argtypes = [_ptr]
        else:
            function.argtypes = [] if arguments is None else [_i32] + arguments
    for name, (result, arguments) in _HOST_PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


_library = None


def library():
    """The loaded SDK; loaded on first use so that the environment can be set first."""
    global _library
    if _library is None:
        errors = []
        for candidate in _candidates():
            try:
                _library = _declare(ctypes.CDLL(candidate))
                break
            except OSError as error:
                errors.append("%s: %s" % (candidate, error))
        else:
            raise OSError("the Zintor SDK library was not found (set ZINTOR_LIBRARY): " + "; ".join(errors))
    return _library
