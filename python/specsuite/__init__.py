"""specan's continuous spectral analysis of NumPy arrays, and the suite's readers.

The functions :func:`psd`, :func:`amplitude`, :func:`cross`, :func:`frf` and
:func:`spectrogram` run specan's own analysis (the filter across the whole
series, segments stepped as scipy's, detrending, the window, Welch's average
or the spectrogram's rows on oneTBB's threads) on samples held in arrays, with
specan's options, names, defaults and checks. Their results are those of
``specan`` on the same samples, bit for bit, at any thread count.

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

__all__ = ["psd", "amplitude", "cross", "frf", "spectrogram", "Spectrum", "FrequencyResponse", "Spectrogram", "read_dat", "DataFile", "read_listing", "Listing",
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


def _check_filter(value):
    if value is not None and not isinstance(value, str):
        raise TypeError(f"Could not convert: --filter = {value!r}")


def _existing(path):
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path}: cannot be opened: No such file or directory")
    return path


def _samples(value, name):
    if isinstance(value, np.ndarray):
        return value
    try:
        return np.asarray(value)
    except (TypeError, ValueError) as e:
        raise TypeError(f"{name} must be an array of float32 or float64 samples: {e}") from None


def _analyse(kind, x, y, fs, segment, overlap, window, detrend, filter, average, confidence, tail, threads, axis):
    _check_filter(filter)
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


@_document
def frf(x, y, fs, segment=1024, overlap=50, window="hann", detrend="mean", filter=None, average="mean",
        confidence=None, tail="drop", threads=None, axis=-1):
    """Frequency responses of y against the reference x, as ``specan --type frf --ref 1 --channels 2,…``.

    H1 = Gxy / Gxx and H2 = Gyy / Gyx, with Gxy = conj(X) Y: the phase is the
    response's minus the reference's, negative when the response lags
    (y(t) = x(t - tau) gives H = exp(-2 pi i f tau)). This is the conjugate of
    :func:`cross`'s Gxy and equals ``scipy.signal.csd(x, y)``'s; H1 is
    ``csd(x, y) / welch(x)``. Every response is read in the same pass, each
    channel transformed once per segment.

    Parameters
    ----------
    x : array_like of float32 or float64
        The reference (input) series, 1-D.
    y : array_like of float32 or float64
        The responses: 1-D for one, or 2-D with the samples along `axis` and
        one response per index of the other axis (at most 32); the same length
        and dtype as x, any strides or byte order.
    {common}
        With ``average`` other than "mean" the call is refused, as specan
        refuses ``--ref`` with it.
    axis : int, default -1
        The axis of the samples of a 2-D `y`.

    Returns
    -------
    FrequencyResponse
        Magnitudes and phases, not complex numbers, so that each is specan's
        value bit for bit: ``h1`` = |H1|, ``h2`` = |H2|, ``phase`` = arg H1 =
        arg H2 (radians in [-pi, pi]) and ``adjusted_phase`` (followed across
        whole turns); ``coherence`` γ²; ``gxx`` (the reference's density,
        always 1-D), ``gyy``, ``gxy`` (complex, Re and Im as summed) and
        ``gxy_magnitude``; ``random_error`` (ε of |H1| and |H2|),
        ``phase_random_error`` (σ, radians), ``coherence_random_error``,
        ``gxx_random_error``, ``gyy_random_error``,
        ``gxy_magnitude_random_error``; with a confidence ``lower``/``upper``
        (of |H1|), ``h2_lower`` …, ``phase_lower`` …, ``coherence_lower`` …,
        ``gxx_lower`` …, ``gyy_lower`` …, ``gxy_magnitude_lower`` …. Per-bin
        arrays of the responses have shape ``(bins,)`` for a 1-D `y` and
        ``(responses, bins)`` for a 2-D one. :meth:`FrequencyResponse.h1_complex`
        gives H1 as complex numbers.

    {raises}

    Examples
    --------
    >>> y = np.roll(x, 3)  # x three samples later
    >>> r = specsuite.frf(x, y, 1000.0, segment=256)
    >>> bool(r.phase[10] < 0)  # a lagging response has a negative phase
    True
    """
    _check_filter(filter)
    if y is None:
        raise TypeError("frf needs y: --type frf needs --ref A and --channels B[,C...]")
    raw = _core.frf(
        _samples(x, "x"), _samples(y, "y"), _real(fs, "rate"), _integer(axis, "axis"), _integer(segment, "segment"),
        _integer(overlap, "overlap"), _name(window, "window"), _name(detrend, "detrend"), filter,
        _name(average, "average"), None if confidence is None else _real(confidence, "confidence"),
        _name(tail, "tail"), None if threads is None else _integer(threads, "threads"))
    return FrequencyResponse(raw)


def spectrogram(x, fs, segment=1024, overlap=50, window="hann", detrend="mean", filter=None, tail="drop", group=1,
                scaling="density", threads=None, axis=-1):
    """The spectrogram, as ``specan --type spectrogram``: one row per group of segments.

    Row r is the mean of the one-sided spectra of segments r K … r K + K - 1
    (K = `group`), stamped with the centre of the samples they cover. For K = 1
    the rows are the columns of ``scipy.signal.spectrogram`` with mode "psd",
    transposed (time first, as specan's table).

    Parameters
    ----------
    x : array_like of float32 or float64
        The series: 1-D, or 2-D with the samples along `axis`, each channel
        of the other axis analysed on its own.
    fs, segment, overlap, window, detrend, filter, tail, threads
        As for :func:`psd` (specan's ``--rate``, ``--segment`` …).
    group : int, default 1
        Segments averaged into each row, 1 or more (``--group``). The
        segments of an incomplete last group are left out.
    scaling : {"density", "spectrum"}, default "density"
        unit²/Hz, or unit² (a sine of amplitude a on a bin reads a²/2)
        (``--scaling``).
    axis : int, default -1
        The axis of the samples of a 2-D `x`.

    Returns
    -------
    Spectrogram
        ``t`` (s, per row), ``f`` (Hz), ``values`` of shape ``(rows, bins)``,
        or ``(channels, rows, bins)`` for a 2-D `x`; ``segments``,
        ``left_out``, ``df`` and ``settings``. specan's ``--output-format
        npy`` file holds ``values`` rounded to float32.

    Raises
    ------
    TypeError
        For an argument of the wrong type, or samples other than float32 or
        float64.
    ValueError
        For a value out of range, with specan's text (``--group 0 must be 1
        or more segments per row``), a series shorter than the segment or
        holding fewer segments than the group, or a sample that is not finite.
    """
    _check_filter(filter)
    raw = _core.spectrogram(
        _samples(x, "x"), _real(fs, "rate"), _integer(axis, "axis"), _integer(segment, "segment"),
        _integer(overlap, "overlap"), _name(window, "window"), _name(detrend, "detrend"), filter, _name(tail, "tail"),
        _integer(group, "group"), _name(scaling, "scaling"), None if threads is None else _integer(threads, "threads"))
    return Spectrogram(raw)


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


class FrequencyResponse(Spectrum):
    """The result of :func:`frf`: the attributes of :class:`Spectrum` and those :func:`frf` lists.

    Attributes
    ----------
    kind : str
        "frf".
    values : numpy.ndarray
        ``h1``.
    phase_stop_bin : int, None or list
        Where the adjustment of each response's phase stopped; None where it
        reached N/2 (a list for a 2-D y).
    mean, rms : numpy.ndarray
        Of the reference's segment samples, then each response's.
    """

    _RESPONSE = [("h1", "h1"), ("h2", "h2"), ("phase", "phase"), ("adjusted_phase", "adjusted_phase"),
                 ("coherence", "coherence"), ("gyy", "gyy"), ("gxy", "gxy"), ("gxy_magnitude", "gxy_magnitude"),
                 ("random_error", "h_error"), ("phase_random_error", "phase_error"),
                 ("coherence_random_error", "coherence_error"), ("gyy_random_error", "gyy_error"),
                 ("gxy_magnitude_random_error", "gxy_magnitude_error"), ("lower", "h1_lower"),
                 ("upper", "h1_upper"), ("h2_lower", "h2_lower"), ("h2_upper", "h2_upper"),
                 ("phase_lower", "phase_lower"), ("phase_upper", "phase_upper"),
                 ("coherence_lower", "coherence_lower"), ("coherence_upper", "coherence_upper"),
                 ("gyy_lower", "gyy_lower"), ("gyy_upper", "gyy_upper"),
                 ("gxy_magnitude_lower", "gxy_magnitude_lower"), ("gxy_magnitude_upper", "gxy_magnitude_upper")]

    def __init__(self, raw):
        two = bool(raw["two_dimensional"])
        responses = raw["responses"]
        self.kind = "frf"
        self.settings = dict(raw["settings"])
        self.f = raw["f"]
        self._names = ["f"]
        for name in self._SCALARS:
            setattr(self, name, raw[name])
        self.mean = np.array(raw["mean"])
        self.rms = np.array(raw["rms"])
        stops = [r["phase_stop_bin"] for r in responses]
        self.phase_stop_bin = stops if two else stops[0]
        self._put("gxx", raw["gxx"])
        self._put("gxx_random_error", raw["gxx_error"])
        self._put("gxx_lower", raw.get("gxx_lower"))
        self._put("gxx_upper", raw.get("gxx_upper"))
        for name, key in self._RESPONSE:
            self._put(name, _stacked([r[key] for r in responses], two) if key in responses[0] else None)
        self.values = self.h1

    def h1_complex(self):
        """H1 as complex numbers, |H1| exp(i phase) (rounded once more than ``h1`` and ``phase``)."""
        return self.h1 * np.exp(1j * self.phase)

    def h2_complex(self):
        """H2 as complex numbers, |H2| exp(i phase)."""
        return self.h2 * np.exp(1j * self.phase)

    def to_dict(self):
        d = super().to_dict()
        d["phase_stop_bin"] = self.phase_stop_bin
        return d

    def __repr__(self):
        shape = "x".join(str(n) for n in self.h1.shape)
        return (f"<specsuite.FrequencyResponse: {shape} values, df {self.df:g} Hz, {self.segments} segments, "
                f"nu {self.nu:.6g}>")


class Spectrogram:
    """The result of :func:`spectrogram`.

    Attributes
    ----------
    t : numpy.ndarray
        Seconds of the centre of each row's samples, from its first segment's
        start to its last one's end.
    f : numpy.ndarray
        The bins' frequencies k fs / N.
    values : numpy.ndarray
        ``(rows, bins)``, or ``(channels, rows, bins)``: unit²/Hz (density)
        or unit² (spectrum).
    segments : int
        Segments cut from the series (per channel).
    left_out : int
        Segments of an incomplete last group, in no row.
    df, enbw_bins, enbw_hz, scalloping_loss_db : float
    samples, samples_dropped, padding : int
    settings : dict
        fs, type, segment, overlap, step, window, detrend, filter, tail,
        group, scaling, threads.
    """

    _SCALARS = ("segments", "left_out", "df", "enbw_bins", "enbw_hz", "scalloping_loss_db", "samples",
                "samples_dropped", "padding")

    def __init__(self, raw):
        channels = raw["channels"]
        two = bool(raw["two_dimensional"])
        self.t = channels[0]["t"]
        self.f = raw["f"]
        self.values = np.stack([c["values"] for c in channels]) if two else channels[0]["values"]
        for name in self._SCALARS:
            setattr(self, name, raw[name])
        self.settings = dict(raw["settings"])

    def to_dict(self):
        """``t``, ``f``, ``values``, the figures and ``settings`` in one dict."""
        d = {"t": self.t, "f": self.f, "values": self.values}
        d.update({name: getattr(self, name) for name in self._SCALARS})
        d["settings"] = dict(self.settings)
        return d

    def __repr__(self):
        shape = "x".join(str(n) for n in self.values.shape)
        return f"<specsuite.Spectrogram: {shape} values, df {self.df:g} Hz, {self.segments} segments>"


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
    path = _existing(path)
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
    path = _existing(path)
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

