"""The camera object against the simulated camera."""

import re
from pathlib import Path

import pytest

import zintor
from conftest import run_python

_README = Path(__file__).resolve().parents[2] / "README.md"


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
        try:
            image = camera.snapshot()
        except zintor.ZintorError as error:
            assert error.call == "Zintor_SnapShot" and error.codes, error
            continue
        shape, dtype, _ = zintor.frame_layout(bits, 64, 32)
        assert (image.shape, image.dtype) == (shape, dtype)
        camera.save(tmp_path / ("shot%d.bmp" % bits))
        assert (tmp_path / ("shot%d.bmp" % bits)).read_bytes()[:2] == b"BM"


def test_preview_delivers_frames_to_the_callback(camera):
    camera.window = (0, 0, 64, 32)
    seen = []
    try:
        count = camera.preview(lambda frame, rate: seen.append(frame.shape) or len(seen) < 3, seconds=10)
    except zintor.ZintorError as error:
        assert error.call in ("Zintor_SetPreviewWindow", "Zintor_CallBackPreview") and error.codes, error
        return
    assert count == 3 and seen == [(32, 64, 3)] * 3


def test_record_writes_a_finished_avi(camera, tmp_path):
    camera.window = (0, 0, 64, 32)
    path = tmp_path / "r.avi"
    try:
        frames = camera.record(path, 0.2)
    except zintor.ZintorError as error:
        assert error.call == "Zintor_Record" and error.codes, error
        return
    assert frames >= 1 and path.read_bytes()[:4] == b"RIFF"


def test_readme_example_runs(tmp_path):
    example = re.search(r"```python\n(.*?)```", _README.read_text(), re.S).group(1)
    result = run_python(example, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "Zintor7200KV-NXR_01" in result.stdout
