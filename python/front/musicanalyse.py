# The module musicanalyse: the extension's functions and types under the module's own name,
# and `python3 -m musicanalyse FILE...`, which prints the musicanalyse program's JSON lines.
import os as _os
import sys as _sys

import _musicanalyse
from _musicanalyse import *  # noqa: F401,F403  (the public names)

__doc__ = _musicanalyse.__doc__
__version__ = _musicanalyse.__version__
__all__ = sorted(name for name in vars(_musicanalyse) if not name.startswith("_"))

# Types and functions say they are musicanalyse's, as users name them.
for _name in __all__:
    try:
        getattr(_musicanalyse, _name).__module__ = __name__
    except (AttributeError, TypeError):
        pass


def _main(arguments=None):
    import argparse

    parser = argparse.ArgumentParser(
        prog="python3 -m musicanalyse",
        description="Analyses each FILE and prints one JSON line for it, in the order given, "
        "as `musicanalyse --json` prints them: \"input\", then the data file's members, or "
        "\"error\". Warnings and errors also go to standard error. No file is written. Exit "
        "status 0 when every file was analysed, 1 when some failed, 2 for a usage error.")
    parser.add_argument("files", nargs="+", metavar="FILE", help="an audio file")
    parser.add_argument("-j", "--jobs", type=int, default=None,
                        help="files analysed at a time (default: one per core)")
    parser.add_argument("--packet-frames", type=int, default=4096,
                        help="frames per packet handed to the analyser, 256 to 1048576")
    parser.add_argument("--loudness", choices=("rank", "decibel"), default=None,
                        help="the loudness curve's scale, as the program's --loudness")
    parser.add_argument("--version", action="version", version="%(prog)s " + __version__)
    options = parser.parse_args(arguments)
    jobs = options.jobs if options.jobs is not None else (_os.cpu_count() or 1)
    try:
        _musicanalyse._json_lines([], jobs, options.packet_frames)  # judges the numbers
    except (ValueError, TypeError) as error:
        parser.error(str(error))
    try:
        failed = False
        # A window of files at a time, so that lines come while the rest is analysed.
        for start in range(0, len(options.files), jobs):
            window = options.files[start:start + jobs]
            for line, ok, messages in _musicanalyse._json_lines(window, jobs,
                                                                options.packet_frames,
                                                                options.loudness):
                for message in messages:
                    _sys.stderr.buffer.write(b"musicanalyse: " + message + b"\n")
                    _sys.stderr.flush()
                _sys.stdout.buffer.write(line)
                _sys.stdout.flush()
                failed = failed or not ok
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        # Standard output was closed (`| head -n 1`): end quietly, as the program does.
        _os.dup2(_os.open(_os.devnull, _os.O_WRONLY), _sys.stdout.fileno())
        return 0
    return 1 if failed else 0


if __name__ == "__main__":
    _sys.exit(_main())
