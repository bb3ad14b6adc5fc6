"""Result.markers and Result.save_markers choose and write as musicanalyse --markers does:
the same files byte for byte for the same options, the silence gate over the song's own
level (for a file and for samples alike), and clear errors for options that are none."""

import fractions

import numpy as np
import pytest

import musicanalyse
from conftest import run_program, song, write_wav

FORMATS = ("otio", "edl", "mlt", "kdenlive", "ffmeta", "vtt", "csv")

CHOICES = [
    ({}, []),
    ({"kinds": ("cut", "flash", "beat"), "fps": "29.97", "min_gap": 0.3},
     ["--marker-kinds", "cut,flash,beat", "--fps", "29.97", "--min-gap", "0.3"]),
    ({"kinds": ["beat"], "every_nth_beat": 2, "offset": -0.25, "fps": 30000 / 1001 * 2},
     ["--marker-kinds", "beat", "--every-nth-beat", "2", "--marker-offset=-0.25", "--fps",
      "59.94"]),
    ({"min_strength": 0.5, "silence_gate": None, "fps": fractions.Fraction(24000, 1001)},
     ["--min-strength", "0.5", "--silence-gate", "off", "--fps", "24000/1001"]),
]


@pytest.mark.parametrize("options, arguments", CHOICES)
def test_the_same_files_as_the_program(options, arguments, stereo_song):
    path = write_wav("song.wav", stereo_song, 44100)
    result = musicanalyse.analyse(path)
    targets = []
    for format in FORMATS:
        result.save_markers("py." + format, **options)
        targets += ["--markers", "cli." + format]
    run = run_program("-o", "song.json", *targets, *arguments, path)
    assert run.returncode == 0, run.stderr
    for format in FORMATS:
        with open("py." + format, "rb") as py, open("cli." + format, "rb") as cli:
            assert py.read() == cli.read(), format
    markers = result.markers(**options)
    assert len(markers) == sum(1 for _ in open("cli.csv")) - 1
    assert all(isinstance(t, float) and k in ("cut", "flash", "beat") and 0 <= s <= 1
               for t, k, s in markers)
    assert [t for t, _, _ in markers] == sorted(t for t, _, _ in markers)


def test_silence_gate_on_samples_and_files():
    # +-1 sample values: every hint reaches strength 1, and the gate drops them all.
    faint = np.clip(np.round(song(seconds=4.0) / 20000.0), -1, 1).astype(np.int16)
    for result in (musicanalyse.analyse(faint, 44100),
                   musicanalyse.analyse(write_wav("faint.wav", faint, 44100))):
        assert result.markers(kinds=["cut"]) == []
        assert len(result.markers(kinds=["cut"], silence_gate=None)) >= 4
        assert len(result.markers(kinds=["cut"], silence_gate=-200.0)) >= 4


def test_formats_and_songs(tmp_path):
    samples = musicanalyse.analyse(song(seconds=2.0), 44100)
    samples.save_markers("cues", format="vtt")
    assert open("cues").read().startswith("WEBVTT\n")
    with pytest.raises(ValueError, match="give song="):
        samples.save_markers("a.mlt")
    write_wav("named song.wav", song(seconds=2.0), 44100)
    samples.save_markers("a.mlt", song="named song.wav")
    assert ">named song.wav</property>" in open("a.mlt").read()
    with pytest.raises(ValueError, match="names no marker format"):
        samples.save_markers("a.txt")
    with pytest.raises(ValueError, match="not a marker format: srt"):
        samples.save_markers("a.txt", format="srt")
    with pytest.raises(musicanalyse.SaveError, match="missing/a.csv"):
        samples.save_markers(str(tmp_path / "missing" / "a.csv"))


@pytest.mark.parametrize("options, error, message", [
    ({"kinds": ["hit"]}, ValueError, "not a kind of marker: 'hit'"),
    ({"kinds": "cut"}, TypeError, "sequence of str"),
    ({"fps": 48}, ValueError, "not a frame rate editors use"),
    ({"fps": "29.970"}, ValueError, "not a frame rate editors use"),
    ({"fps": 29.9}, ValueError, "not a frame rate editors use"),
    ({"fps": None}, TypeError, "fps must be"),
    ({"min_strength": 1.5}, ValueError, "min_strength"),
    ({"min_gap": -1.0}, ValueError, "min_gap"),
    ({"every_nth_beat": 0}, ValueError, "every_nth_beat"),
    ({"offset": float("nan")}, ValueError, "offset"),
    ({"silence_gate": 3.0}, ValueError, "silence_gate"),
])
def test_options_that_are_none(options, error, message):
    result = musicanalyse.analyse(song(seconds=1.5), 44100)
    with pytest.raises(error, match=message):
        result.markers(**options)
    with pytest.raises(error, match=message):
        result.save_markers("never.csv", **options)
