"""Arrays of samples: the same PCM as a file and as an array gives the same result, whatever
the array's layout; floats only when asked, converted as the decoder converts them."""

import numpy as np
import pytest

import musicanalyse
from conftest import program_json, song, write_float_wav, write_wav

RATE = 44100


def test_array_equals_the_same_pcm_as_a_file(stereo_song):
    write_wav("song.wav", stereo_song, RATE)
    assert musicanalyse.analyse(stereo_song, RATE) == musicanalyse.analyse("song.wav")


def test_strided_stereo_equals_its_contiguous_copy(stereo_song):
    # The two channels as columns 1 and 2 of a wider array, and in Fortran order.
    wide = np.zeros((len(stereo_song), 4), dtype=np.int16)
    wide[:, 1:3] = stereo_song
    strided = wide[:, 1:3]
    assert not strided.flags.c_contiguous
    expected = musicanalyse.analyse(stereo_song, RATE)
    assert musicanalyse.analyse(strided, RATE) == expected
    assert musicanalyse.analyse(np.asfortranarray(stereo_song), RATE) == expected
    # Every other frame of a song at twice the rate is the song itself.
    doubled = np.repeat(stereo_song, 2, axis=0)
    assert musicanalyse.analyse(doubled[::2], RATE) == expected


def test_mono_shapes_and_the_mono_file_agree(stereo_song):
    mono = np.ascontiguousarray(stereo_song[:, 0])
    write_wav("mono.wav", mono, RATE)
    from_file = musicanalyse.analyse("mono.wav")
    assert from_file.to_dict() == program_json("mono.wav")
    cases = {"(n,)": mono, "(n, 1)": mono.reshape(-1, 1), "column of (n, 2)": stereo_song[:, :1],
             "big-endian": mono.astype(">i2")}
    for name, samples in cases.items():
        assert musicanalyse.analyse(samples, RATE) == from_file, name


def test_int16_extremes_survive_to_the_result():
    # Full-scale square waves, the same on both channels so that the mono mix keeps them.
    frames = np.tile(np.repeat(np.array([-32768, 32767], dtype=np.int16), 50), RATE // 50)
    stereo = np.stack([frames, frames], axis=1)
    write_wav("extremes.wav", stereo, RATE)
    result = musicanalyse.analyse(stereo, RATE)
    assert (result.sample_min, result.sample_max) == (-32768, 32767)
    assert result.to_dict() == program_json("extremes.wav")


@pytest.mark.parametrize("dtype", ["float32", "float64", "float16"])
def test_floats_are_refused_without_float_input(dtype, stereo_song):
    samples = (stereo_song / 32768).astype(dtype)
    with pytest.raises(TypeError, match=dtype):
        musicanalyse.analyse(samples, RATE)


def test_scaled_floats_equal_the_program_on_a_float_wav():
    rng = np.random.default_rng(7)
    floats = song(seconds=3.0).astype(np.float32) / 32768
    # Beyond full scale (clipped), exact half steps (rounded to even) and noise at the
    # quantisation step, where a conversion that truncates or scales by 32767 differs.
    floats[:2000] = np.linspace(-1.5, 1.5, 2000, dtype=np.float32)[:, None]
    floats[2000:2008] = (np.array([0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 32766.5, -32767.5],
                                  dtype=np.float32) / 32768)[:, None]
    floats[3000:13000] += (rng.standard_normal((10000, 2)) / 32768).astype(np.float32)
    write_float_wav("float.wav", floats, RATE)
    expected = program_json("float.wav")
    assert musicanalyse.analyse(floats, RATE, float_input="scale").to_dict() == expected
    doubles = floats.astype(np.float64)
    assert musicanalyse.analyse(doubles, RATE, float_input="scale").to_dict() == expected


def test_float_input_leaves_int16_as_it_is(stereo_song):
    assert (musicanalyse.analyse(stereo_song, RATE, float_input="scale")
            == musicanalyse.analyse(stereo_song, RATE))


@pytest.mark.parametrize("rate", [1001, 8000, 16000, 99999])
def test_every_rate_the_pin_takes_is_analysed_as_a_file_of_that_rate(rate):
    samples = song(seconds=1.5, rate=rate, channels=1)
    write_wav("song.wav", samples, rate)
    assert musicanalyse.analyse(samples, rate).to_dict() == program_json("song.wav")
