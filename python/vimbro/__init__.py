"""Any file as printable text, checked and healing: vimbro's encoder and decoder.

A text is one or more sections, each a header line ``+++ZQFile: NAME``, a begin line, body lines
of 68 characters from the 64 codes "0" to "o" and an end marker, by default in an envelope (a
prelude before, a trailer with the size and XXH3-128 after) that the decoder checks, and with
repair data on request, from which the decoder rebuilds damaged or lost lines.

    >>> import vimbro
    >>> text = vimbro.encode(b"hello", "hello.txt")
    >>> [(s.name, s.data, s.checked) for s in vimbro.decode(text)]
    [('hello.txt', b'hello', True)]

Nothing is lost, dropped or forged silently: damage that nothing answers raises :class:`Fault`
(a ``ValueError``), and a section's bytes count only once its check held.
"""
from __future__ import annotations

import builtins
import io
import os
import tempfile
from dataclasses import dataclass, field
from typing import IO, List, Optional, Union

from . import _vimbro

__all__ = ["Decoder", "Encoder", "Event", "Fault", "Section", "decode", "encode", "open"]

Buffer = Union[bytes, bytearray, memoryview]
Name = Union[str, bytes]
Text = Union[str, bytes, bytearray, memoryview]

#: Repair data is 1 to this many per cent of the body.
MAX_REPAIR_PERCENT: int = _vimbro.MAX_REPAIR_PERCENT
#: The longest header name, in bytes.
MAX_NAME_LENGTH: int = _vimbro.MAX_NAME_LENGTH


def _name(raw: bytes) -> str:
    # Header names are bytes; as str they are their UTF-8, with lone surrogates for other bytes
    # (os.fsdecode's way), so that encode() given the str writes the same bytes again.
    return raw.decode("utf-8", "surrogateescape")


class Fault(ValueError):
    """Damage that nothing answered, as vimbro-decode reports it.

    ``kind`` is the problem's short name ("checkMismatch", "badCharacter", ... as the C and
    JavaScript interfaces name it; "notRebuilt" for a file whose repair data could not rebuild
    it, "notJoined" for a file in parts that could not be joined, "partConflict" and
    "partMisfit" for a part that did not fit its file); ``line`` the line of the text it
    concerns, from 1 (0 when it concerns no one line); ``message`` its words, as vimbro-decode
    writes them after "FILE:LINE: ". From decode(), ``sections`` holds the sections that did
    decode and check, and ``faults`` every fault found (this one first).
    """

    def __init__(self, kind: str, line: int, message: str, detail: int = 0):
        super().__init__(f"line {line}: {message}" if line else message)
        self.kind = kind
        self.line = line
        self.message = message
        self.detail = detail
        self.sections: List[Section] = []
        self.faults: List[Fault] = [self]


@dataclass(frozen=True)
class Section:
    """A file decoded from a text: a section checked, or a file rebuilt or joined.

    ``checked``: its size and XXH3-128 held against its trailer (False for a classic section,
    which carries no check). ``rebuilt``: damaged or lost lines were rebuilt from its repair
    data; ``joined``: joined from its parts. ``repairs`` says what channels did to its text that
    the decoder undid (a mail quote, cut lines, ...), "" for none; ``report`` what was rebuilt or
    joined, in vimbro-decode's words. ``copy_of`` is the header line of an earlier section of
    which this one is a copy (a quoted reply), else 0: keep its bytes once.
    """

    name: str
    data: bytes
    checked: bool
    line: int
    rebuilt: bool = False
    joined: bool = False
    repairs: str = ""
    report: str = ""
    copy_of: int = 0
    name_bytes: bytes = field(default=b"", repr=False)


@dataclass(frozen=True)
class Event:
    """One event of a :class:`Decoder`.

    kind is one of:

    - "start": a section begins (``name``, ``line``; ``repairable``: its repair data may yet
      rebuild it, so that a caller that cannot take bytes back holds them until "end");
    - "data": bytes of that section (``data``); they count only once its "end" comes;
    - "end": the section passed every check (``checked``, ``repairs``, ``copy_of``);
    - "held": it failed, and its repair data may still rebuild it: drop its bytes; a "file"
      or a "fault" tells later what became of it;
    - "part": a part of a file in parts ended; its file comes as a "file";
    - "fault": damage that nothing answered (``fault``); the open section's bytes count for
      nothing;
    - "file": a file rebuilt or joined, whole (``file``), or a "fault" instead when it is not.
    """

    kind: str
    name: str = ""
    data: bytes = b""
    line: int = 0
    checked: bool = False
    repairable: bool = False
    repairs: str = ""
    copy_of: int = 0
    fault: Optional[Fault] = None
    file: Optional[Section] = None


def encode(data: Buffer, name: Name, *, check: bool = True, repair: int = 0) -> str:
    """The text of ``data`` as one section named ``name``, as ``vimbro-encode`` writes it.

    ``check``: in the envelope (prelude and trailer, with size and XXH3-128); False writes the
    classic text. ``repair``: repair data for about that many per cent of the body's lines (1 to
    MAX_REPAIR_PERCENT; needs check). A name is 1 to MAX_NAME_LENGTH bytes with no line end, a str
    as its UTF-8. Raises ValueError for a name or options that no text can carry.
    """
    return _vimbro.encode(data, name, bool(check), _percent(repair))


def _percent(repair: int) -> int:
    if isinstance(repair, bool) or not isinstance(repair, int):
        raise TypeError("repair is a whole number of per cent")
    if repair < 0 or repair > MAX_REPAIR_PERCENT:
        raise ValueError(f"repair must be 0 to {MAX_REPAIR_PERCENT} per cent")
    return repair


class Encoder:
    """An encoder of one file given in pieces: text in pieces, in memory bounded whatever the size.

    >>> encoder = vimbro.Encoder("big.bin")
    >>> pieces = [encoder.encode(chunk) for chunk in chunks] + [encoder.finish()]

    The pieces joined are the text encode() gives for all the bytes, however they were cut.
    With ``repair``, the layout of the repair data depends on the size: ``size`` must say how
    many bytes will come, and encode() refuses bytes past it and finish() refuses fewer
    (ValueError); the parity is kept in a temporary file meanwhile.
    """

    def __init__(self, name: Name, *, check: bool = True, repair: int = 0, size: Optional[int] = None):
        percent = _percent(repair)
        if percent and size is None:
            raise ValueError("repair data needs the size of the file: Encoder(name, repair=..., size=...)")
        if size is not None and size < 0:
            raise ValueError("size is a number of bytes")
        self._encoder = _vimbro.StreamEncoder(name, bool(check), percent, size or 0)

    def encode(self, data: Buffer) -> str:
        """The text that data completes (possibly ""), after the lines given before."""
        try:
            return self._encoder.encode(data)
        except RuntimeError as error:
            raise ValueError(str(error)) from None

    def finish(self) -> str:
        """The rest of the text: the last line, the end marker, the trailer, the repair data."""
        try:
            return self._encoder.finish()
        except RuntimeError as error:
            raise ValueError(str(error)) from None

    @property
    def bytes_in(self) -> int:
        """The bytes taken so far."""
        return self._encoder.bytes_in


def _fault(event: tuple) -> Fault:
    _, kind, line, detail, message = event
    return Fault(kind, line, message, detail)


def _file_fault(event: tuple) -> Fault:
    _, source, _, raw_name, _, line, _, report, _, _ = event
    kind = "notJoined" if source == "joined" else "notRebuilt"
    shown = _name(raw_name)
    return Fault(kind, line, f"{shown}: {report}" if shown else report)


def _file_section(event: tuple) -> Section:
    _, source, _, raw_name, _, line, _, report, data, check = event
    return Section(name=_name(raw_name), data=data, checked=source != "section" or check == "checked", line=line,
                   rebuilt=source == "rebuilt", joined=source == "joined", report=report, name_bytes=raw_name)


def _part_fault(event: tuple) -> Optional[Fault]:
    _, raw_name, line, taken, _, _ = event
    if taken in ("taken", "copy"):
        return None
    words = {"conflict": "a part taken before with other bytes", "misfit": "a part that does not fit its file",
             "storeFailed": "a part that could not be stored"}[taken]
    kind = {"conflict": "partConflict", "misfit": "partMisfit", "storeFailed": "partStoreFailed"}[taken]
    return Fault(kind, line, f"{_name(raw_name)}: {words}")


def decode(text: Text, *, join: bool = True) -> List[Section]:
    """Every file of a text: its sections checked, files rebuilt from repair data, parts joined.

    ``text`` is a str or bytes (a str as its UTF-8). What channels did to the text (a mail
    quote, cut lines, UTF-16, ...) is undone where that cannot be mistaken, and said in each
    section's ``repairs``. ``join=False`` gives each part of a file in parts as a section of its
    own. Raises Fault for the first damage that nothing answered; it carries the sections that
    did decode (``sections``) and every fault (``faults``). A text with no section is a Fault
    too (kind "noSection").
    """
    sections: List[Section] = []
    faults: List[Fault] = []
    for event in _vimbro.decode(text, bool(join)):
        kind = event[0]
        if kind == "end":
            _, check, _, _, copy_of, repairs, raw_name, header_line, data = event
            sections.append(Section(name=_name(raw_name), data=data, checked=check == "checked", line=header_line,
                                    repairs=repairs, copy_of=copy_of, name_bytes=raw_name))
        elif kind == "fault":
            faults.append(_fault(event))
        elif kind == "file":
            if event[2]:
                sections.append(_file_section(event))
            else:
                faults.append(_file_fault(event))
        elif kind == "part":
            fault = _part_fault(event)
            if fault:
                faults.append(fault)
    if faults:
        first = faults[0]
        first.sections = sections
        first.faults = faults
        raise first
    return sections


class Decoder:
    """A decoder of a text given in pieces: events out, in bounded memory. What must wait (the
    lines of a section with repair data until its repair data ended, a file rebuilt or in parts)
    is held in temporary files; a file rebuilt or joined comes in one "file" event, its bytes
    whole in memory.

    >>> decoder = vimbro.Decoder()
    >>> for piece in pieces:
    ...     for event in decoder.feed(piece): ...
    >>> for event in decoder.finish(): ...

    Pieces may be cut anywhere. Faults come as "fault" events (see :class:`Event`), so that the
    sections after one still come; a section's "data" counts only once its "end" comes.
    """

    def __init__(self, *, join: bool = True):
        self._receiver = _vimbro.StreamReceiver(bool(join))
        self._name = ""
        self._line = 0

    def feed(self, text: Text) -> List[Event]:
        """The events that this piece completes. ValueError after finish()."""
        try:
            events = self._receiver.feed(text)
        except RuntimeError as error:
            raise ValueError(str(error)) from None
        return self._events(events)

    def finish(self) -> List[Event]:
        """No more text: the events of its end (an open section is a fault, parts are told)."""
        return self._events(self._receiver.finish())

    def _events(self, raw: list) -> List[Event]:
        events = []
        for event in raw:
            kind = event[0]
            if kind == "start":
                _, raw_name, line, _, repairable, _ = event
                self._name, self._line = _name(raw_name), line
                events.append(Event("start", name=self._name, line=line, repairable=repairable))
            elif kind == "bytes":
                events.append(Event("data", name=self._name, data=event[1], line=self._line))
            elif kind == "end":
                _, check, _, _, copy_of, repairs = event
                events.append(Event("end", name=self._name, line=self._line, checked=check == "checked",
                                    repairs=repairs, copy_of=copy_of))
            elif kind == "held":
                events.append(Event("held", name=self._name, line=self._line))
            elif kind == "fault":
                events.append(Event("fault", line=event[2], fault=_fault(event)))
            elif kind == "part":
                fault = _part_fault(event)
                events.append(Event("part", name=_name(event[1]), line=event[2]))
                if fault:
                    events.append(Event("fault", line=fault.line, fault=fault))
            elif kind == "file":
                if event[2]:
                    section = _file_section(event)
                    events.append(Event("file", name=section.name, line=section.line, checked=section.checked,
                                        file=section))
                else:
                    fault = _file_fault(event)
                    events.append(Event("fault", line=fault.line, fault=fault))
        return events


class _FirstFile(io.RawIOBase):
    """The first file of a text, read as it is decoded (see open())."""

    _PIECE = 1 << 20

    def __init__(self, path: Union[str, bytes, os.PathLike]):
        super().__init__()
        self._text = builtins.open(path, "rb")
        self._decoder = Decoder()
        self._ready = bytearray()  # bytes to hand out
        self._held: Optional[IO[bytes]] = None  # a section that its repair data may yet replace
        self._checked: Optional[IO[bytes]] = None  # that section, checked: handed out from here
        self._state = "seeking"  # seeking, streaming, holding, waiting (for a rebuild), done
        self._ended = False  # the text is read to its end
        self.name = getattr(self._text, "name", path)

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        view = memoryview(buffer).cast("B")
        while True:
            if self._ready:
                count = min(len(view), len(self._ready))
                view[:count] = self._ready[:count]
                del self._ready[:count]
                return count
            if self._checked is not None:
                count = self._checked.readinto(view)
                if count:
                    return count
                self._checked.close()
                self._checked = None
            if self._state == "done":
                return 0
            self._pull()

    def _pull(self) -> None:
        if self._ended:
            raise Fault("noSection", 0, "no file in the text")
        piece = self._text.read(self._PIECE)
        if piece:
            events = self._decoder.feed(piece)
        else:
            self._ended = True
            events = self._decoder.finish()
        for event in events:
            self._take(event)
            if self._state == "done":
                return

    def _drop_held(self) -> None:
        if self._held is not None:
            self._held.close()
            self._held = None

    def _take(self, event: Event) -> None:
        if event.kind == "start" and self._state == "seeking":
            if event.repairable:
                self._held = tempfile.TemporaryFile()
                self._state = "holding"
            else:
                self._state = "streaming"
        elif event.kind == "data":
            if self._state == "streaming":
                self._ready += event.data
            elif self._state == "holding":
                self._held.write(event.data)
        elif event.kind == "end" and self._state in ("streaming", "holding"):
            if self._held is not None:
                self._held.seek(0)
                self._checked, self._held = self._held, None
            self._state = "done"
        elif event.kind == "held" and self._state == "holding":
            self._drop_held()
            self._state = "waiting"
        elif event.kind == "file" and self._state in ("seeking", "waiting"):
            self._ready += event.file.data
            self._state = "done"
        elif event.kind == "fault" and self._state != "done":
            # The bytes handed out so far were never checked: the reader learns it here, before
            # any end of file.
            self._drop_held()
            raise event.fault

    def close(self) -> None:
        if not self.closed:
            self._text.close()
            self._drop_held()
            if self._checked is not None:
                self._checked.close()
        super().close()


def open(path: Union[str, bytes, os.PathLike], buffering: int = io.DEFAULT_BUFFER_SIZE) -> io.BufferedReader:
    """The first file of the text at ``path``, as a binary file object to read.

    Its bytes come as the text is decoded, in bounded memory; a section with repair data is held
    in a temporary file until it is checked, a file rebuilt or in parts comes once it is whole
    (then in memory). Damage that nothing
    answers raises Fault from read(), before the end of the file: a reader that reaches the end
    has every byte, checked when the text is in its envelope. Use as ``with vimbro.open(p) as f``.
    """
    return io.BufferedReader(_FirstFile(path), buffer_size=buffering)
