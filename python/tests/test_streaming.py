"""Analyser: a song pushed block by block gives the result analyse() gives at once."""

import threading

import numpy as np
import pytest

import musicanalyse
from conftest import song

RATE = 8000


@pytest.fixture(scope="module")
def short_song():
    # Short and at a low rate, so that a thousand pushes of single frames stay quick.
    return song(seconds=1.5, rate=RATE)


@pytest.mark.parametrize("block", [1, 1000, 4096, 100000])
def test_any_block_size_gives_the_result_of_analyse(block, short_song):
    analyser = musicanalyse.Analyser(RATE, 2)
    for start in range(0, len(short_song), block):
        analyser.push(short_song[start:start + block])
    assert analyser.frames == len(short_song)
    assert analyser.finish() == musicanalyse.analyse(short_song, RATE)


def test_mono_blocks_of_either_shape_and_empty_blocks(short_song):
    mono = np.ascontiguousarray(short_song[:, 0])
    analyser = musicanalyse.Analyser(RATE, 1, packet_frames=1000)
    half = len(mono) // 2
    analyser.push(mono[:half])
    analyser.push(mono[:0])
    analyser.push(mono[half:].reshape(-1, 1))
    assert analyser.finish() == musicanalyse.analyse(mono, RATE, packet_frames=1000)


def test_float_blocks_with_float_input(short_song):
    floats = short_song.astype(np.float32) / 32768
    analyser = musicanalyse.Analyser(RATE, 2, float_input="scale")
    analyser.push(floats[:5000])
    analyser.push(floats[5000:])
    assert analyser.finish() == musicanalyse.analyse(floats, RATE, float_input="scale")
    with pytest.raises(TypeError, match="float32"):
        musicanalyse.Analyser(RATE, 2).push(floats)


def test_push_after_finish_raises_and_finish_again_gives_the_same_result(short_song):
    analyser = musicanalyse.Analyser(RATE, 2)
    analyser.push(short_song)
    result = analyser.finish()
    assert analyser.finished
    with pytest.raises(musicanalyse.Error, match="finished"):
        analyser.push(short_song[:10])
    assert analyser.finish() is result


def finish_on_threads(analyser, threads):
    """finish() called at once from several threads: what each got (a result, or an error's
    type and text: the error itself would hold the analyser in a cycle through its frames)."""
    barrier = threading.Barrier(threads)
    outcomes = [None] * threads

    def finish(i):
        barrier.wait()
        try:
            outcomes[i] = analyser.finish()
        except Exception as error:  # pylint: disable=broad-except
            outcomes[i] = (type(error), str(error))

    workers = [threading.Thread(target=finish, args=(i,)) for i in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return outcomes


@pytest.mark.parametrize("pushed, outcome", [(True, "result"), (False, "no audio to analyse")])
def test_finish_from_several_threads_at_once_gives_each_the_same_outcome(short_song, pushed,
                                                                         outcome):
    # Repeated: the second caller used to return while the first was still analysing.
    for _ in range(4):
        analyser = musicanalyse.Analyser(RATE, 2)
        if pushed:
            analyser.push(short_song)
        outcomes = finish_on_threads(analyser, 3)
        if outcome == "result":
            assert all(o is outcomes[0] for o in outcomes), outcomes
            assert isinstance(outcomes[0], musicanalyse.Result), outcomes
        else:
            assert outcomes == [(musicanalyse.Error, outcome)] * 3, outcomes


def test_a_short_stream_warns_and_an_empty_one_is_refused(short_song):
    analyser = musicanalyse.Analyser(RATE, 2)
    analyser.push(short_song[:RATE // 2])
    with pytest.warns(musicanalyse.ShortSongWarning) as warned:
        result = analyser.finish()
    assert [str(w.message) for w in warned] == [
        "shorter than a second (0.5 s): its tempo and hints mean little"]
    with pytest.warns(musicanalyse.ShortSongWarning):
        assert result == musicanalyse.analyse(short_song[:RATE // 2], RATE)
    empty = musicanalyse.Analyser(RATE, 2)
    with pytest.raises(musicanalyse.Error, match="^no audio to analyse$"):
        empty.finish()
    with pytest.raises(musicanalyse.Error, match="^no audio to analyse$"):
        empty.finish()


@pytest.mark.parametrize("arguments, exception, words", [
    ((RATE, 3), ValueError, "channels must be 1 or 2, not 3"),
    ((RATE, 0), ValueError, "channels must be 1 or 2, not 0"),
    ((1000, 1), ValueError, "rate 1000 Hz is outside"),
    ((RATE, 1, 255), ValueError, "packet_frames must be 256"),
    ((8000.0, 1), TypeError, "rate must be an integer"),
])
def test_bad_streams_are_refused(arguments, exception, words):
    with pytest.raises(exception, match=words):
        musicanalyse.Analyser(*arguments)


def test_blocks_must_match_the_channels(short_song):
    analyser = musicanalyse.Analyser(RATE, 1)
    with pytest.raises(ValueError, match=r"samples have 2 channels .* this stream has 1"):
        analyser.push(short_song)
    analyser.push(short_song[:, 0])
    with pytest.raises(TypeError, match="int32"):
        analyser.push(short_song[:, 0].astype(np.int32))


def test_an_analyser_dropped_unfinished_leaves_nothing(short_song):
    analyser = musicanalyse.Analyser(RATE, 2)
    analyser.push(short_song)
    del analyser
