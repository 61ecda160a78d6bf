"""The camera object against the simulated camera."""

import os
import re
import select
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zintor
from conftest import run_python

_ROOT = Path(__file__).resolve().parents[1]
_README = _ROOT.parent / "README.md"


def test_version_and_cameras():
    assert zintor.version() == 0x01950520
    assert zintor.list_cameras() == [(0, "Zintor7200KV-NXR_01"), (3, "Zintor7200KV-NXR_04")]


@pytest.mark.parametrize(
    "name, value",
    [
        ("brightness", -12), ("contrast", 127), ("hue", -360), ("saturation", 40), ("sharpness", 30),
        ("gamma", 150), ("gain_red", 70), ("gain_blue", 0), ("exposure_lines", 500), ("bayer_gain_green", 400),
        ("bayer_mode", 1), ("gray_mode", 2), ("gray_offset_g2", -255), ("dot_filter", 1),
        ("mirror_h", True), ("mirror_v", True), ("auto_iris", 2), ("color_mode", 8), ("color_mode", 48),
        ("subsample", 18), ("wait_time", 7), ("window", (0, 0, 1928, 1382)),
    ],
)
def test_settings_read_back(camera, name, value):
    setattr(camera, name, value)
    assert getattr(camera, name) == value


def test_global_gain_stores_the_colour_gains_for_the_next_instance():
    # The colour-gain registers keep their values; the stored copies reach the sensor when the camera is opened again.
    with zintor.Camera(0) as camera:
        camera.gain_red = 70
        camera.gain = 40
        assert camera.gain == 40 and camera.gain_red == 70
    with zintor.Camera(0) as camera:
        assert (camera.gain_red, camera.gain_green1, camera.gain_green2, camera.gain_blue) == (40, 40, 40, 40)


def test_exposure_in_milliseconds_is_whole_lines(camera):
    camera.exposure_ms = 20
    line_ms = camera.exposure_ms / camera.exposure_lines
    assert 20 - line_ms < camera.exposure_ms <= 20


def test_frame_size_follows_window_and_subsampling(camera):
    camera.window = (0, 0, 1928, 1382)
    camera.subsample = 2
    assert camera.frame_size == (482, 345)


@pytest.mark.parametrize(
    "name, value, call, code",
    [
        ("brightness", 256, "Zintor_SetFilterValue", 9),
        ("gain", 128, "Zintor_SetFilterValue", 9),
        ("color_mode", 12, "Zintor_SetColorMode", 9),
        ("exposure_ms", 100000, "Zintor_SetRealExposureTime", 9),
        ("window", (100, 0, 3800, 2764), "Zintor_SetCaptureWindowEx", 7),
    ],
)
def test_refused_values_raise_with_the_sdk_code(camera, name, value, call, code):
    with pytest.raises(zintor.ZintorError) as raised:
        setattr(camera, name, value)
    assert (raised.value.call, raised.value.code) == (call, code)
    assert zintor.ERROR_MEANINGS[code] in str(raised.value)


def test_settings_are_stored_per_camera_at_release():
    with zintor.Camera(3) as camera:
        camera.brightness = 33
    with zintor.Camera(3) as camera:
        assert camera.brightness == 33
        camera.brightness = 0
    with zintor.Camera(0) as camera:
        assert camera.brightness != 33


def test_released_camera_refuses_calls():
    with zintor.Camera(0) as camera:
        pass
    with pytest.raises(zintor.ZintorError, match="released"):
        camera.brightness


def test_absent_camera_names_the_present_ones():
    with pytest.raises(zintor.ZintorError, match=r"no camera at number 5 \(cameras present: 0, 3\)") as raised:
        zintor.Camera(5)
    assert raised.value.code == 2


def test_no_camera_attached():
    result = run_python(
        "import zintor\n"
        "try:\n    zintor.Camera(0)\nexcept zintor.ZintorError as e:\n    print(e.code, e)\n",
        ZINTOR_SIM_SLOTS="none")
    assert result.stdout.startswith("2 no camera at number 0 (cameras present: none)"), result.stderr


def test_save_before_any_frame_is_refused(camera, tmp_path):
    with pytest.raises(zintor.ZintorError) as raised:
        camera.save(tmp_path / "x.png")
    assert (raised.value.call, raised.value.code) == ("Zintor_SaveImage", 1)
    assert not (tmp_path / "x.png").exists()
    with pytest.raises(ValueError):
        camera.save(tmp_path / "x.gif")


def test_snapshot_array_matches_the_colour_mode(camera, tmp_path):
    camera.window = (0, 0, 64, 32)
    for bits in (8, 24, 64):
        camera.color_mode = bits
        image = camera.snapshot()
        shape, dtype, _ = zintor.frame_layout(bits, 64, 32)
        assert (image.shape, image.dtype) == (shape, dtype)
        camera.save(tmp_path / ("shot%d.bmp" % bits))
        bmp = (tmp_path / ("shot%d.bmp" % bits)).read_bytes()
        assert bmp[:2] == b"BM" and int.from_bytes(bmp[2:6], "little") == len(bmp)
        assert (int.from_bytes(bmp[18:22], "little"), int.from_bytes(bmp[22:26], "little")) == (64, 32)


def test_preview_delivers_frames_to_the_callback(camera):
    camera.window = (0, 0, 64, 32)
    seen = []
    count = camera.preview(lambda frame, rate: seen.append(frame.shape) or len(seen) < 3, seconds=10)
    assert count == 3 and seen == [(32, 64, 3)] * 3


_SHOWN_PREVIEW = """
import zintor
with zintor.Camera(0) as camera:
    camera.window = (0, 0, 64, 32)
    print(camera.preview(show=True, frames=3, seconds=10))
"""


def test_shown_preview_runs_without_a_display():
    environment = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([sys.executable, "-c", _SHOWN_PREVIEW], capture_output=True, text=True, timeout=120,
                            env=dict(environment, ZINTOR_DISPLAY="headless", PYTHONPATH=str(_ROOT)))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["3"]


@pytest.fixture
def xvfb():
    """DISPLAY of an Xvfb started for the test."""
    if shutil.which("Xvfb") is None:
        pytest.skip("Xvfb is not installed: the shown preview cannot be tried on an X server")
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        ready, _, _ = select.select([read], [], [], 20)
        number = os.read(read, 16).decode().strip() if ready else ""
        if not number:
            pytest.skip("Xvfb did not start within 20 s")
        yield ":" + number
    finally:
        os.close(read)
        server.terminate()
        server.wait(timeout=20)


_WINDOWS_WHILE_SHOWN = """
import subprocess, zintor
listings = []
def look(frame, rate):
    listings.append(subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout)
    return len(listings) < 3
with zintor.Camera(0) as camera:
    camera.window = (0, 0, 64, 32)
    print(camera.preview(look, show=True, seconds=10))
print(listings[-1])
"""


def test_shown_preview_opens_the_sdk_window_on_an_x_server(xvfb):
    if shutil.which("xwininfo") is None:
        pytest.skip("xwininfo is not installed: the screen's windows cannot be listed")
    result = run_python(_WINDOWS_WHILE_SHOWN, DISPLAY=xvfb, ZINTOR_DISPLAY="x11")
    assert result.returncode == 0, result.stderr
    count, listing = result.stdout.split("\n", 1)
    assert count == "3"
    # The SDK's own top-level window, at the frame's size.
    assert re.search(r"^ +1 child:\n +0x[0-9a-f]+ .*\b64x32\+", listing, re.M), listing

def test_record_writes_a_finished_avi(camera, tmp_path):
    camera.window = (0, 0, 64, 32)
    path = tmp_path / "r.avi"
    # A finished recording of no frames already at the path must not be taken for the new one.
    path.write_bytes(b"RIFF" + (244).to_bytes(4, "little") + bytes(244))
    frames = camera.record(path, 0.2)
    avi = path.read_bytes()
    assert frames >= 1 and avi[:4] == b"RIFF" and int.from_bytes(avi[4:8], "little") == len(avi) - 8
    assert int.from_bytes(avi[48:52], "little") == frames, "frame count in the main header"
    # Frames at the measured rate cover the time asked for, not a recording cut short.
    assert frames * int.from_bytes(avi[32:36], "little") >= 150000
    chunk = 8 + 64 * 3 * 32
    assert avi.count(b"00db") >= frames and len(avi) == 232 + frames * chunk + 8 + 16 * frames


def test_readme_example_runs(tmp_path):
    example = re.search(r"```python\n(.*?)```", _README.read_text(), re.S).group(1)
    result = run_python(example, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "Zintor7200KV-NXR_01" in result.stdout
