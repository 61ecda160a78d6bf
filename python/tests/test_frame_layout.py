"""Shape, dtype and row padding of the arrays made from output images."""

import numpy as np
import pytest

from zintor.camera import _to_array, frame_layout


@pytest.mark.parametrize(
    "bits, width, shape, dtype, stride",
    [
        (8, 482, (2, 482), np.uint8, 484),
        (16, 482, (2, 482), np.uint16, 964),
        (24, 482, (2, 482, 3), np.uint8, 1448),
        (32, 482, (2, 482, 4), np.uint8, 1928),
        (48, 3, (2, 3, 3), np.uint16, 20),
        (64, 3, (2, 3, 4), np.uint16, 24),
        (24, 3856, (2, 3856, 3), np.uint8, 11568),
    ],
)
def test_layout_follows_the_colour_mode(bits, width, shape, dtype, stride):
    assert frame_layout(bits, width, 2) == (shape, np.dtype(dtype), stride)


def test_rows_skip_their_padding_and_keep_memory_order():
    width, height = 3, 2  # 24 bits: 9 bytes of pixels, 12-byte rows
    raw = bytes(range(24))
    image = _to_array(raw, 24, width, height)
    assert image[0, 0].tolist() == [0, 1, 2]
    assert image[0, 2].tolist() == [6, 7, 8]
    assert image[1, 0].tolist() == [12, 13, 14]  # row 1 starts after the 3 padding bytes
    assert image.flags["C_CONTIGUOUS"]


def test_sixteen_bit_samples_are_little_endian():
    raw = bytes([0xBC, 0x0A, 0xEE, 0xEE, 0xFF, 0x0F, 0xEE, 0xEE])  # 1 x 2 at 16 bits: 2 padding bytes per row
    image = _to_array(raw, 16, 1, 2)
    assert image.tolist() == [[0x0ABC], [0x0FFF]]
    assert image.dtype == np.uint16
