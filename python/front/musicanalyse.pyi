# Type stubs of the module musicanalyse (the extension's functions and types).
import fractions
import os
from typing import Any, Iterable, Literal, Sequence, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_FloatInput = Literal["scale"] | None
_Loudness = Literal["rank", "decibel"] | None
_Fps = str | int | float | fractions.Fraction

class Error(Exception): ...
class DecodeError(Error): ...
class SaveError(Error): ...
class DecodeWarning(UserWarning): ...
class ShortSongWarning(UserWarning): ...

class Series:
    @property
    def times(self) -> npt.NDArray[np.float32]: ...
    @property
    def values(self) -> npt.NDArray[np.float32]: ...
    def __len__(self) -> int: ...

class Result:
    @property
    def tempo(self) -> float: ...
    @property
    def cut_hints(self) -> Series: ...
    @property
    def flash_hints(self) -> Series: ...
    @property
    def loudness(self) -> Series: ...
    @property
    def sample_min(self) -> int: ...
    @property
    def sample_max(self) -> int: ...
    @property
    def mean_packet_mean(self) -> float: ...
    @property
    def mean_packet_var(self) -> float: ...
    @property
    def warnings(self) -> list[str]: ...
    def to_json(self) -> str: ...
    def to_dict(self) -> dict[str, Any]: ...
    def save(self, path: _Path, labels: _Path | None = None) -> None: ...
    def save_view(
        self, path: _Path, *, audio: Literal["link", "embed", "none"] = "link"
    ) -> None: ...
    def markers(
        self,
        *,
        kinds: Sequence[str] = ("cut", "beat"),
        min_strength: float = 0.0,
        min_gap: float = 0.0,
        every_nth_beat: int = 1,
        offset: float = 0.0,
        silence_gate: float | None = -60.0,
        fps: _Fps = 25,
    ) -> list[tuple[float, str, float]]: ...
    def save_markers(
        self,
        path: _Path,
        *,
        format: str | None = None,
        song: _Path | None = None,
        kinds: Sequence[str] = ("cut", "beat"),
        min_strength: float = 0.0,
        min_gap: float = 0.0,
        every_nth_beat: int = 1,
        offset: float = 0.0,
        silence_gate: float | None = -60.0,
        fps: _Fps = 25,
    ) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]

class Analyser:
    def __init__(
        self,
        rate: int,
        channels: int,
        packet_frames: int = 4096,
        *,
        float_input: _FloatInput = None,
        loudness: _Loudness = None,
    ) -> None: ...
    def push(self, block: npt.NDArray[Any]) -> None: ...
    def finish(self) -> Result: ...
    @property
    def rate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def frames(self) -> int: ...
    @property
    def finished(self) -> bool: ...

@overload
def analyse(
    source: _Path, *, packet_frames: int = 4096, loudness: _Loudness = None
) -> Result: ...
@overload
def analyse(
    source: npt.NDArray[Any],
    rate: int,
    *,
    packet_frames: int = 4096,
    float_input: _FloatInput = None,
    loudness: _Loudness = None,
) -> Result: ...
def analyse_many(
    paths: Iterable[_Path],
    jobs: int | None = None,
    *,
    packet_frames: int = 4096,
    loudness: _Loudness = None,
) -> list[Result | BaseException]: ...
