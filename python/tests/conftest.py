"""Every test runs against the simulated camera, isolated from the machine's
settings file and shared memory. The simulator reads its environment once per
process, so the variables are set before the library is loaded."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

_ROOT = Path(__file__).resolve().parents[1]
_STATE = tempfile.mkdtemp(prefix="zintor_python_test_")
ISOLATION = {
    "ZINTOR_REGISTRY": os.path.join(_STATE, "registry.reg"),
    "ZINTOR_SHARED_SECTION": "zintor_python_test_%d" % os.getpid(),
    "ZINTOR_SIM_TIMING": "fast",
    "ZINTOR_SIM_SLOTS": "0,3",
}
os.environ.update(ISOLATION)
sys.path.insert(0, str(_ROOT))


def run_python(code, cwd=None, **env):
    """Runs `code` in a new interpreter with the isolated environment plus `env`."""
    environment = dict(os.environ, **env)
    environment["PYTHONPATH"] = str(_ROOT)
    return subprocess.run([sys.executable, "-c", code], env=environment, cwd=cwd, capture_output=True, text=True,
                          timeout=120)


@pytest.fixture
def camera():
    import zintor

    with zintor.Camera(0) as opened:
        yield opened
