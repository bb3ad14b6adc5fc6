#!/usr/bin/python3
"""The beat grid of the real program's data files on three short generated drum tracks, scored
with mir_eval: each must reach F >= 0.95 (+-70 ms). The tracks are chosen so that the data
file's tempo reads half, twice and (nearly) the beat, in mono and stereo at three rates.

usage: BeatGridScoreTest.py MUSICANALYSE BEATGRID_PRINT SOURCE_DIR
"""
import os
import sys
import tempfile

CASES = (
    dict(bpm=60, seconds=30, rate=22050, channels=1, hats="16", swing=0.0, kick="13",
         accent="random", hat_level=0.45, snare_level=0.8, jitter=0.0, seed=3),
    dict(bpm=126, seconds=30, rate=44100, channels=2, hats="8", swing=1 / 6, kick="13",
         accent="off", hat_level=0.6, snare_level=0.8, jitter=0.0, seed=4),
    dict(bpm=200, seconds=30, rate=48000, channels=2, hats="3", swing=0.0, kick="all",
         accent="on", hat_level=0.5, snare_level=0.9, jitter=0.0, seed=5),
)


def main():
    musicanalyse, printer, source = sys.argv[1:4]
    sys.path.insert(0, os.path.join(source, "bench"))
    import beatgrid_drums

    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for case in CASES:
            reference, analysis, grid = beatgrid_drums.run_grid(case, work, musicanalyse, printer)
            scores = beatgrid_drums.score(reference, grid)
            f = scores["F-measure"]
            bpm = 60.0 / grid["period"] if grid["period"] else 0.0
            print("%3d BPM (read %.2f): grid %.2f BPM, F %.3f, CMLt %.3f, AMLt %.3f" % (
                case["bpm"], analysis["tempo"], bpm, f, scores["Correct Metric Level Total"],
                scores["Any Metric Level Total"]))
            if not f >= 0.95:
                print("  FAIL: F below 0.95")
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
