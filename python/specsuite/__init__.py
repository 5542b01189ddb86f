"""specan's continuous spectral analysis of NumPy arrays, and the suite's readers.

The functions :func:`psd`, :func:`amplitude` and :func:`cross` run specan's own
analysis (the filter across the whole series, segments stepped as scipy's,
detrending, the window, Welch's average on oneTBB's threads) on samples held in
arrays, with specan's options, names, defaults and checks. Their results are
those of ``specan`` on the same samples, bit for bit, at any thread count.

:func:`read_dat` reads the suite's data files, :func:`read_listing` the
listings of ``spectrum`` and :func:`read_table` the tables of ``specan``.

Examples
--------
>>> import numpy as np, specsuite
>>> x = np.random.default_rng(1).standard_normal(48000).astype(np.float32)
>>> r = specsuite.psd(x, 48000.0, segment=4096)
>>> r.f.shape, r.psd.shape, r.segments
((2049,), (2049,), 22)
"""
import operator
import os

import numpy as np

from . import _core

__all__ = ["psd", "amplitude", "cross", "Spectrum", "read_dat", "DataFile", "read_listing", "Listing",
           "read_table", "Table"]

_COMMON_PARAMETERS = """
    fs : float
        The sampling rate in Hz, above zero (specan's ``--rate``).
    segment : int, default 1024
        Points per segment, a power of two from 16 to 1048576 (``--segment``).
    overlap : int, default 50
        Overlap of the segments in percent, 0 to 95 (``--overlap``); the step
        is ``segment - floor(segment * overlap / 100)``, as scipy's.
    window : str, default "hann"
        hann, hanning, parzen, tukey, welch, minsidelobe, maxdecay, flattop or
        rect (``--window``).
    detrend : str, default "mean"
        What each segment loses before its window: none, mean or linear.
    filter : str or None, default None
        ``lowpass:FC[:SECTIONS]``, ``highpass:FC[:SECTIONS]``,
        ``bandpass:LO:HI[:SECTIONS]`` or ``bandstop:LO:HI[:SECTIONS]``, run
        across the whole series from rest (``--filter``).
    average : str, default "mean"
        How the segments' spectra are combined: mean, median or max. The
        random errors and bounds hold for mean only.
    confidence : float or None, default None
        A level in (0, 1): adds the ``lower`` and ``upper`` bounds (mean only).
    tail : str, default "drop"
        The samples after the last whole segment: drop, or pad with zeros.
    threads : int or None, default None
        Threads of the analysis; None: ``SPECTRUM_THREADS``, else every
        processor. The result does not depend on it."""

_RAISES = """
    Raises
    ------
    TypeError
        For an argument of the wrong type, or samples other than float32 or
        float64.
    ValueError
        For a value out of range, with the text specan prints for it (for
        example ``--segment 1000 must be a power of two from 16 to 1048576,
        e.g. --segment 4096``), a series shorter than the segment, or a
        sample that is not finite."""


def _document(function):
    function.__doc__ = function.__doc__.replace("    {common}", _COMMON_PARAMETERS.strip("\n")).replace(
        "    {raises}", _RAISES.strip("\n"))
    return function


def _integer(value, option):
    if isinstance(value, bool):
        raise TypeError(f"Could not convert: --{option} = {value!r}")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"Could not convert: --{option} = {value!r}") from None


def _real(value, option):
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"Could not convert: --{option} = {value!r}")
    return float(value)


def _name(value, option):
    if not isinstance(value, str):
        raise TypeError(f"Could not convert: --{option} = {value!r}")
    return value


def _samples(value, name):
    if isinstance(value, np.ndarray):
        return value
    try:
        return np.asarray(value)
    except (TypeError, ValueError) as e:
        raise TypeError(f"{name} must be an array of float32 or float64 samples: {e}") from None


def _analyse(kind, x, y, fs, segment, overlap, window, detrend, filter, average, confidence, tail, threads, axis):
    if filter is not None and not isinstance(filter, str):
        raise TypeError(f"Could not convert: --filter = {filter!r}")
    raw = _core.analyse(
        kind, _samples(x, "x"), None if y is None else _samples(y, "y"), _real(fs, "rate"), _integer(axis, "axis"),
        _integer(segment, "segment"), _integer(overlap, "overlap"), _name(window, "window"),
        _name(detrend, "detrend"), filter, _name(average, "average"),
        None if confidence is None else _real(confidence, "confidence"), _name(tail, "tail"),
        None if threads is None else _integer(threads, "threads"))
    return Spectrum(kind, raw)


@_document
def psd(x, fs, segment=1024, overlap=50, window="hann", detrend="mean", filter=None, average="mean",
        confidence=None, tail="drop", threads=None, axis=-1):
    """The one-sided power spectral density by Welch's method, as ``specan --type psd``.

    Parameters
    ----------
    x : array_like of float32 or float64
        The series: 1-D, or 2-D with the samples along `axis` and one channel
        per index of the other axis (C or Fortran order, or any strides: the
        samples are read where they lie, in either byte order). Channels are
        analysed two at a time, as ``specan --channels 1,2`` would.
    {common}
    axis : int, default -1
        The axis of the samples of a 2-D `x`.

    Returns
    -------
    Spectrum
        ``f`` (Hz), ``psd`` (unit²/Hz; shape ``(bins,)`` or ``(channels, bins)``),
        ``random_error`` (normalised, mean only), ``lower`` and ``upper`` with
        a confidence; ``nu``, ``segments``, ``df``, ``settings`` and the other
        attributes of :class:`Spectrum`.

    {raises}

    Examples
    --------
    >>> r = specsuite.psd(x, 1000.0, segment=256, confidence=0.95)
    >>> r.psd.shape, r.lower.shape, round(r.nu)
    ((129,), (129,), 207)
    """
    return _analyse("psd", x, None, fs, segment, overlap, window, detrend, filter, average, confidence, tail,
                    threads, axis)


@_document
def amplitude(x, fs, segment=1024, overlap=50, window="hann", detrend="mean", filter=None, average="mean",
              confidence=None, tail="drop", threads=None, axis=-1):
    """The amplitude spectrum (RMS per bin) by Welch's method, as ``specan --type amplitude``.

    A sine of amplitude a centred on a bin reads a / sqrt(2).

    Parameters
    ----------
    x : array_like of float32 or float64
        The series, as for :func:`psd`.
    {common}
    axis : int, default -1
        The axis of the samples of a 2-D `x`.

    Returns
    -------
    Spectrum
        ``f``, ``amplitude`` (unit RMS), ``random_error``, ``lower`` and
        ``upper`` with a confidence, and the attributes of :class:`Spectrum`.

    {raises}
    """
    return _analyse("amplitude", x, None, fs, segment, overlap, window, detrend, filter, average, confidence, tail,
                    threads, axis)


@_document
def cross(x, y, fs, segment=1024, overlap=50, window="hann", detrend="mean", filter=None, average="mean",
          confidence=None, tail="drop", threads=None):
    """The cross spectrum of x and y with coherence, as ``specan --type cross``.

    Gxy = X conj(Y): the phase is x's minus y's, positive when y lags x (the
    conjugate of ``scipy.signal.csd(x, y)``).

    Parameters
    ----------
    x, y : array_like of float32 or float64
        Two 1-D series of the same length and dtype.
    {common}

    Returns
    -------
    Spectrum
        ``f``; ``magnitude`` |Gxy| (unit²/Hz), ``phase`` and
        ``adjusted_phase`` (radians; the adjusted one followed across whole
        turns), ``coherence`` γ²; ``random_error`` (of |Gxy|),
        ``phase_random_error`` (radians), ``coherence_random_error``;
        ``psd_x``, ``psd_y`` and their ``psd_x_random_error`` …; with a
        confidence ``lower``/``upper`` of |Gxy| and ``phase_lower`` …,
        ``coherence_lower`` …, ``psd_x_lower`` …; ``rxy0``.

    {raises}
    """
    if y is None:
        raise TypeError("cross needs y: --type cross needs two channels")
    return _analyse("cross", x, y, fs, segment, overlap, window, detrend, filter, average, confidence, tail,
                    threads, -1)


def _stacked(arrays, two_dimensional):
    if not arrays:
        return None
    return np.stack(arrays) if two_dimensional else arrays[0]


class Spectrum:
    """The result of :func:`psd`, :func:`amplitude` or :func:`cross`.

    Attributes
    ----------
    kind : str
        "psd", "amplitude" or "cross".
    f : numpy.ndarray
        The bins' frequencies k fs / N, k = 0 … N/2.
    values : numpy.ndarray
        The main values: ``psd``, ``amplitude`` or ``magnitude``.
    random_error : numpy.ndarray or None
        Their normalised random error (average "mean" only).
    lower, upper : numpy.ndarray or None
        Their confidence bounds, when a confidence was given.
    nu : float
        The equivalent degrees of freedom of the segments (Welch's overlap
        correction); the errors and bounds use it for mean only.
    segments : int
        The segments averaged.
    df : float
        The bin spacing fs / N.
    mean, rms : float or numpy.ndarray
        Of the segments' samples, per channel.
    enbw_bins, enbw_hz, scalloping_loss_db : float
        The window's figures.
    samples, samples_dropped, padding : int
        Samples per channel, those after the last whole segment (tail drop),
        and the zeros of a padded last segment.
    settings : dict
        The settings of the call as specan's table lists them (fs, type,
        segment, overlap, step, window, detrend, filter, tail, average,
        confidence, threads).
    """

    _SCALARS = ("nu", "segments", "df", "enbw_bins", "enbw_hz", "scalloping_loss_db", "samples",
                "samples_dropped", "padding")

    def __init__(self, kind, raw):
        groups = raw["groups"]
        first = groups[0]
        two = bool(raw["two_dimensional"])
        self.kind = kind
        self.settings = dict(raw["settings"])
        self.f = first["f"]
        self._names = ["f"]
        for name in self._SCALARS:
            setattr(self, name, first[name])
        if kind == "cross":
            self.mean = np.array(first["mean"])
            self.rms = np.array(first["rms"])
            self.rxy0 = first["rxy0"]
            self.phase_stop_bin = first["phase_stop_bin"]
            self._put("magnitude", first["magnitude"])
            for name in ("phase", "adjusted_phase", "coherence"):
                self._put(name, first[name])
            self._put("random_error", first.get("magnitude_error"))
            self._put("phase_random_error", first.get("phase_error"))
            self._put("coherence_random_error", first.get("coherence_error"))
            self._put("lower", first.get("magnitude_lower"))
            self._put("upper", first.get("magnitude_upper"))
            for name in ("phase", "coherence"):
                self._put(name + "_lower", first.get(name + "_lower"))
                self._put(name + "_upper", first.get(name + "_upper"))
            for c, axis in enumerate("xy"):
                self._put(f"psd_{axis}", first["spectrum"][c])
                errors, lower, upper = first["spectrum_error"], first["spectrum_lower"], first["spectrum_upper"]
                self._put(f"psd_{axis}_random_error", errors[c] if errors else None)
                self._put(f"psd_{axis}_lower", lower[c] if lower else None)
                self._put(f"psd_{axis}_upper", upper[c] if upper else None)
            self.values = self.magnitude
            return
        spectra, errors, lower, upper, mean, rms = [], [], [], [], [], []
        for g in groups:
            spectra += g["spectrum"]
            errors += g["spectrum_error"]
            lower += g["spectrum_lower"]
            upper += g["spectrum_upper"]
            mean += g["mean"]
            rms += g["rms"]
        self._put(kind, _stacked(spectra, two))
        self._put("random_error", _stacked(errors, two))
        self._put("lower", _stacked(lower, two))
        self._put("upper", _stacked(upper, two))
        self.mean = np.array(mean) if two else mean[0]
        self.rms = np.array(rms) if two else rms[0]
        self.values = getattr(self, kind)

    def _put(self, name, value):
        setattr(self, name, value)
        if value is not None:
            self._names.append(name)

    @property
    def arrays(self):
        """The names of the per-bin arrays present, ``f`` first."""
        return list(self._names)

    def to_dict(self):
        """Every array, figure and setting in one dict (the arrays themselves, not copies).

        Returns
        -------
        dict
            The arrays by name (``f``, ``psd`` …), ``nu``, ``segments`` and the
            other figures, and ``settings``.
        """
        d = {name: getattr(self, name) for name in self._names}
        for name in self._SCALARS + ("mean", "rms"):
            d[name] = getattr(self, name)
        if self.kind == "cross":
            d["rxy0"] = self.rxy0
            d["phase_stop_bin"] = self.phase_stop_bin
        d["kind"] = self.kind
        d["settings"] = dict(self.settings)
        return d

    def to_pandas(self):
        """The per-bin arrays as a pandas DataFrame indexed by ``frequency_hz``.

        The figures and settings are in its ``attrs``. The arrays of several
        channels become one column per channel, ``ch1_psd`` …

        Raises
        ------
        ImportError
            When pandas is not installed.
        """
        try:
            import pandas
        except ImportError:
            raise ImportError("to_pandas needs pandas (Debian: apt-get install python3-pandas)") from None
        columns = {}
        for name in self._names[1:]:
            value = getattr(self, name)
            if value.ndim == 1:
                columns[name] = value
            else:
                for c, row in enumerate(value):
                    columns[f"ch{c + 1}_{name}"] = row
        frame = pandas.DataFrame(columns, index=pandas.Index(self.f, name="frequency_hz"))
        frame.attrs.update({k: v for k, v in self.to_dict().items() if k not in self._names})
        return frame

    def __repr__(self):
        shape = "x".join(str(n) for n in self.values.shape)
        return (f"<specsuite.Spectrum {self.kind}: {shape} values, df {self.df:g} Hz, {self.segments} segments, "
                f"nu {self.nu:.6g}>")


class DataFile:
    """A data file of the suite, read by :func:`read_dat`.

    Attributes
    ----------
    samples : numpy.ndarray of float32
        Shape ``(frames,)`` for one channel, ``(2, frames)`` for two: volts
        (counts times the channel's volts per count, in single precision, as
        specan converts them) or the values the records hold.
    rate : float
        Samples per second: 1e6 / the interval in microseconds.
    interval_us : int
    gains : list of int
        The header's eight gain codes.
    volts_per_count : list of float
        Of each channel's gain code.
    records, points_per_record, record_bytes : int
    format : str
        "data file of counts" or "data file of values".
    """

    def __init__(self, raw):
        samples = raw.pop("samples")
        self.samples = samples[0] if samples.shape[0] == 1 else samples
        for name, value in raw.items():
            setattr(self, name, value)

    def __repr__(self):
        return f"<specsuite.DataFile {self.format}: {self.samples.shape} at {self.rate:g} Hz>"


def read_dat(path, samples="counts"):
    """Reads a data file of the suite (``.DAT``) into an array with its rate and gains.

    Parameters
    ----------
    path : str or os.PathLike
    samples : {"counts", "values"}, default "counts"
        What the records hold; the file does not say (specan's ``--samples``).

    Returns
    -------
    DataFile

    Raises
    ------
    FileNotFoundError
        When there is no such file.
    ValueError
        For a file that is no data file of that kind, with specan's text.
    """
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path}: cannot be opened: No such file or directory")
    return DataFile(_core.read_dat(path, _name(samples, "samples")))


class Listing:
    """A listing of ``spectrum``, read by :func:`read_listing`.

    Attributes
    ----------
    kind : str
        "amplitude spectrum listing", "power spectrum listing", "cross
        spectrum listing" or "error listing".
    channels : int
    coherence : bool
        A cross listing with adjusted phase and coherence.
    head : dict
        Line 1's values by name (mean, rms, rxy …); None for asterisks.
    columns : dict of numpy.ndarray
        The bin lines' columns by their table names (``frequency_hz``,
        ``density_unit2_per_hz`` …); NaN where a field held asterisks.
    """

    def __init__(self, raw):
        self.kind = raw["kind"]
        self.channels = raw["channels"]
        self.coherence = raw["coherence"]
        self.head = dict(raw["head"])
        self.columns = dict(raw["columns"])

    def __getitem__(self, name):
        return self.columns[name]

    def to_dict(self):
        """The columns, and line 1's values under "head"."""
        return {**self.columns, "head": dict(self.head)}

    def __repr__(self):
        return f"<specsuite.Listing {self.kind}: {', '.join(self.columns)}>"


def read_listing(path):
    """Reads any listing of ``spectrum`` (``A001P.PRN``, ``A001A.PRN``, ``N001C.PRN``, ``N001E.PRN``).

    The kind is the one whose layout the whole file has; an error listing is
    known by the letter E before its extension.

    Parameters
    ----------
    path : str or os.PathLike

    Returns
    -------
    Listing

    Raises
    ------
    FileNotFoundError
        When there is no such file.
    ValueError
        For a file that is no listing, with the sentence that says where it breaks.
    """
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path}: cannot be opened: No such file or directory")
    return Listing(_core.read_listing(path))


class Table:
    """A table of ``specan``, read by :func:`read_table`.

    Attributes
    ----------
    settings : dict of str
        The comment lines' settings by name (``rate_hz``, ``segment_points``,
        ``nu`` …), as written.
    columns : dict of numpy.ndarray
        The columns by their header names (``frequency_hz``, ``psd_v2_per_hz`` …).
    """

    def __init__(self, settings, columns):
        self.settings = settings
        self.columns = columns

    def __getitem__(self, name):
        return self.columns[name]

    def to_dict(self):
        """The columns, and the settings under "settings"."""
        return {**self.columns, "settings": dict(self.settings)}

    def __repr__(self):
        return f"<specsuite.Table {self.settings.get('type', '?')}: {', '.join(self.columns)}>"


def read_table(path):
    """Reads a table of ``specan`` (``NAME_psd.csv`` …) with its settings.

    Parameters
    ----------
    path : str or os.PathLike

    Returns
    -------
    Table

    Raises
    ------
    FileNotFoundError
        When there is no such file.
    ValueError
        For a file that is not a table of specan.
    """
    path = os.fspath(path)
    settings = {}
    with open(path, encoding="utf-8") as file:
        first = file.readline()
        if not first.startswith("# specan "):
            raise ValueError(f"{path}: is not a table of specan: its first line does not begin with '# specan '")
        line = file.readline()
        while line.startswith("# "):
            key, _, value = line[2:].rstrip("\n").partition(": ")
            settings[key] = value
            line = file.readline()
        names = line.rstrip("\n").split(",")
        values = np.loadtxt(file, delimiter=",", ndmin=2, dtype=np.float64)
    if values.shape[1] != len(names) and values.size:
        raise ValueError(f"{path}: its rows hold {values.shape[1]} values and its header {len(names)} names")
    columns = {name: values[:, k].copy() if values.size else np.empty(0) for k, name in enumerate(names)}
    return Table(settings, columns)

