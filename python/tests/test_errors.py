"""Bad inputs raise the exception that fits with the line the program prints, never crash
and leave nothing behind (the shared fixture checks the temporary directory)."""

import os
import struct
import subprocess

import numpy as np
import pytest

import musicanalyse
from conftest import ffmpeg, program_error, song, write_wav


def make_directory(path):
    os.mkdir(path)


def make_noise(path):
    with open(path, "wb") as noise:
        noise.write(np.random.default_rng(3).integers(0, 256, 50000, dtype=np.uint8).tobytes())


def make_empty(path):
    open(path, "wb").close()


def make_header_only(path):
    write_wav(path, song(seconds=0.5)[:0], 44100)


def make_list_claiming_4_gib(path):
    """138 bytes: a PCM format, then a LIST chunk claiming nearly 4 GiB whose INFO entry
    claims 1.7 GB."""
    header = b"RIFF" + struct.pack("<I", 0x5DF0) + b"WAVEfmt " + struct.pack("<I", 16)
    header += struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    header += b"LIST" + struct.pack("<I", 0xFFFFFFFE) + b"INFOdata" + struct.pack("<I", 0x66005DC0)
    with open(path, "wb") as out:
        out.write(header.ljust(138, b"\0"))


def make_silent_video(path):
    ffmpeg("-f", "lavfi", "-i", "testsrc=d=1:s=64x48", "-c:v", "mpeg4", "-f", "avi", path)


@pytest.mark.parametrize("make, name, exception", [
    (None, "missing.wav", FileNotFoundError),
    # One line, as the program prints it, whatever the name holds.
    (None, "miss\ning\x1b[0m.wav", FileNotFoundError),
    (make_directory, "folder.wav", IsADirectoryError),
    (make_noise, "noise.mp3", musicanalyse.DecodeError),
    (make_empty, "empty.wav", musicanalyse.DecodeError),
    (make_silent_video, "video.avi", musicanalyse.DecodeError),
    (make_header_only, "header-only.wav", musicanalyse.DecodeError),
    (make_list_claiming_4_gib, "claims.wav", musicanalyse.DecodeError),
])
def test_bad_files_raise_the_program_line(make, name, exception):
    if make:
        make(name)
    before = sorted(os.listdir("."))
    with pytest.raises(exception) as raised:
        musicanalyse.analyse(name)
    assert type(raised.value) is exception
    assert "musicanalyse: " + str(raised.value) == program_error(name)
    assert not any(ord(c) < 0x20 for c in str(raised.value)), str(raised.value)
    assert sorted(os.listdir(".")) == before


def peak_resident_kilobytes_of_analysing(path):
    """Analyses `path` in a Python process of its own; its peak resident memory in kB."""
    script = ("import sys, musicanalyse\n"
              "try:\n    musicanalyse.analyse(sys.argv[1])\n"
              "except musicanalyse.DecodeError:\n    pass\n")
    child = subprocess.Popen(["/usr/bin/python3", "-c", script, path])
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    assert child.returncode == 0
    return usage.ru_maxrss


@pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="a sanitizer keeps freed memory")
def test_a_header_claiming_gigabytes_takes_no_more_than_a_normal_song(stereo_song):
    write_wav("normal.wav", stereo_song, 44100)
    make_list_claiming_4_gib("claims.wav")
    normal = peak_resident_kilobytes_of_analysing("normal.wav")
    claiming = peak_resident_kilobytes_of_analysing("claims.wav")
    assert claiming <= normal + 100 * 1024, (normal, claiming)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files whatever their permissions")
def test_unreadable_file_raises_permission_error(stereo_song):
    write_wav("locked.wav", stereo_song, 44100)
    os.chmod("locked.wav", 0)
    with pytest.raises(PermissionError) as raised:
        musicanalyse.analyse("locked.wav")
    assert "musicanalyse: " + str(raised.value) == program_error("locked.wav")


MONO = song(seconds=1.5, channels=1)[:, 0]


class RaisingIndex:
    def __index__(self):
        raise ArithmeticError("no index")


@pytest.mark.parametrize("call, exception, message", [
    (lambda: musicanalyse.analyse(MONO, 0), ValueError,
     "rate 0 Hz is outside the 1001 to 99999 Hz"),
    (lambda: musicanalyse.analyse(MONO, 200000), ValueError, "rate 200000 Hz is outside"),
    (lambda: musicanalyse.analyse(MONO, 1000), ValueError, "rate 1000 Hz is outside"),
    (lambda: musicanalyse.analyse(MONO, 2**70), ValueError, "rate 1180591620717411303424 Hz"),
    (lambda: musicanalyse.analyse(MONO), TypeError, "needs its sample rate"),
    (lambda: musicanalyse.analyse(MONO, 44100.0), TypeError, "rate must be an integer"),
    (lambda: musicanalyse.analyse(MONO.astype(np.int32), 44100), TypeError, "samples are int32"),
    (lambda: musicanalyse.analyse(MONO.astype(np.uint16), 44100), TypeError, "samples are uint16"),
    (lambda: musicanalyse.analyse(MONO > 0, 44100), TypeError, "samples are bool"),
    (lambda: musicanalyse.analyse(MONO.astype(np.longdouble), 44100, float_input="scale"),
     TypeError, "float128"),
    (lambda: musicanalyse.analyse(np.zeros((44100, 3), np.int16), 44100), ValueError,
     r"shape \(44100, 3\): 3 channels"),
    (lambda: musicanalyse.analyse(np.zeros((4, 44100, 2), np.int16), 44100), ValueError,
     r"shape \(4, 44100, 2\)"),
    (lambda: musicanalyse.analyse(np.zeros((), np.int16), 44100), ValueError, r"shape \(\)"),
    (lambda: musicanalyse.analyse(list(MONO), 44100), TypeError, "not list"),
    (lambda: musicanalyse.analyse(MONO, 44100, float_input="clip"), ValueError, "'clip'"),
    (lambda: musicanalyse.analyse("song.wav", 44100), TypeError, "rate is for arrays only"),
    (lambda: musicanalyse.analyse(MONO, 44100, packet_frames=255), ValueError,
     "packet_frames must be 256 to 1048576, not 255"),
    (lambda: musicanalyse.analyse(MONO, 44100, packet_frames=2**20 + 1), ValueError,
     "packet_frames must be 256"),
    (lambda: musicanalyse.analyse(MONO[:0], 44100), musicanalyse.Error,
     r"^no audio to analyse$"),
    # However far out of range, an integer is a ValueError like the others.
    (lambda: musicanalyse.analyse(MONO, 44100, packet_frames=2**40), ValueError,
     "packet_frames must be 256 to 1048576, not 1099511627776$"),
    (lambda: musicanalyse.analyse("song.wav", packet_frames=-2**70), ValueError,
     "packet_frames must be 256 to 1048576, not -1180591620717411303424$"),
    (lambda: musicanalyse.analyse_many([], packet_frames=2**40), ValueError,
     "packet_frames must be 256"),
    (lambda: musicanalyse.Analyser(44100, 1, 2**40), ValueError, "packet_frames must be 256"),
    (lambda: musicanalyse.Analyser(44100, 2**40), ValueError,
     "channels must be 1 or 2, not 1099511627776"),
    (lambda: musicanalyse.analyse(MONO, 44100, packet_frames=4096.0), TypeError,
     "packet_frames must be an integer, not float"),
    (lambda: musicanalyse.Analyser(44100, "2"), TypeError, "channels must be an integer, not str"),
    (lambda: musicanalyse.analyse(MONO, RaisingIndex()), ArithmeticError, "^no index$"),
    # The system would see only the bytes before the NUL: refused as os refuses it.
    (lambda: musicanalyse.analyse("song.wav\0junk"), ValueError, r"^embedded null byte$"),
    (lambda: musicanalyse.analyse(b"song.wav\0"), ValueError, r"^embedded null byte$"),
    (lambda: musicanalyse.analyse_many(["a.wav", "song.wav\0junk"]), ValueError,
     r"^embedded null byte$"),
])
def test_bad_arrays_and_arguments(call, exception, message):
    with pytest.raises(exception, match=message):
        call()
    assert os.listdir(".") == []


LONG = "x" * 1_700_000


@pytest.mark.parametrize("call", [
    # A file's contents passed for its name, as bytes and as text.
    lambda: musicanalyse.analyse(LONG.encode()),
    lambda: musicanalyse.analyse(LONG),
    lambda: musicanalyse.analyse_many([LONG])[0],
    lambda: musicanalyse.analyse(MONO, 44100).save(LONG),
    lambda: musicanalyse.analyse(MONO, 44100).save("ok.json", LONG + "\n"),
])
def test_no_message_holds_more_of_a_path_than_its_start(call):
    with pytest.raises(Exception) as raised:
        outcome = call()
        if isinstance(outcome, BaseException):
            raise outcome
    message = str(raised.value)
    assert len(message) < 500, message[:1000]
    assert ("x" * 200 + "... (1700000 bytes)") in message or \
        ("x" * 200 + "... (1700001 bytes)") in message, message
    assert os.listdir(".") == []


def test_a_files_contents_for_its_name_make_a_short_message(stereo_song):
    write_wav("song.wav", stereo_song, 44100)
    contents = open("song.wav", "rb").read()
    with pytest.raises(Exception) as raised:
        musicanalyse.analyse(contents)
    assert len(str(raised.value)) < 1000


@pytest.mark.skipif("LD_PRELOAD" in os.environ, reason="a sanitizer reserves the address space")
def test_a_copy_that_does_not_fit_in_memory_raises_memory_error():
    """A non-contiguous array is copied before it is analysed; with the address space
    limited, the copy of a 32 GiB view of one sample fails and must stay a MemoryError."""
    script = """
import resource, sys
import numpy as np
import musicanalyse
resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))
for dtype, options in ((np.int16, {}), (np.float32, {"float_input": "scale"})):
    view = np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=(16 << 30,), strides=(0,))
    try:
        musicanalyse.analyse(view, 44100, **options)
    except MemoryError:
        continue
    except BaseException as error:
        sys.exit(f"{dtype.__name__}: {type(error).__name__}: {error}")
    sys.exit(f"{dtype.__name__}: no error")
"""
    run = subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
