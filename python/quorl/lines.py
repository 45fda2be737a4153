"""Builders of .quorlin text for the cross-sections designers sweep most.

Each returns the text of a .quorlin file (lengths in micrometres, lambda the London
penetration depth); the text is the contract: pass it to quorl.solve() or write it to a
file for the quorl program. Conductor 0 is the ground, the strips are conductors 1, 2.
The ground plane's top face lies at y = 0 and the strips are centred on x = 0.

Default mesh: every face is cut into equal intervals. On the strips they are at most
`step` long, which defaults to the smallest of lambda/4, t/8 and w/20 (at least 10
intervals across a strip, 6 through its thickness); on the ground planes at most
`ground_step`, which defaults to 2 ground_lam (or a hundredth of the plane's width when
that is smaller), and half that through their thickness. No face gets more than the
program's limit of 500 intervals: a ground plane wider than 500 ground steps is meshed
more coarsely. At these settings the inductances lie within about 0.1 % of a finer mesh
(strips three times, ground planes twice as fine).
"""

import math
import numbers

__all__ = ["microstrip", "stripline", "coupled_microstrips"]

_MAX_INTERVALS = 500


def microstrip(w, t, h, ground_width, ground_t, lam, *, ground_lam=None, step=None,
               ground_step=None, comment=None):
    """One strip (conductor 1) of width w and thickness t at height h above a ground
    plane (conductor 0) of width ground_width and thickness ground_t. lam is the strip's
    lambda, ground_lam the ground's (default lam)."""
    _check_positive(w=w, t=t, h=h, ground_width=ground_width, ground_t=ground_t, lam=lam)
    ground_lam = lam if ground_lam is None else ground_lam
    _check_positive(ground_lam=ground_lam)
    _check_fits(ground_width, w)
    step = _strip_step(w, t, lam, step)
    ground_step = _ground_step(ground_width, ground_lam, ground_step)
    lines = [_comment(comment, f"microstrip: w {w:g} um, t {t:g} um, {h:g} um above a "
                               f"{ground_width:g} x {ground_t:g} um ground plane"),
             "rem box xa xb ya yb conductor [intervals along x] [intervals along y]",
             _ground_box(ground_width, -ground_t, 0.0, ground_step),
             _strip_box(-w / 2, w / 2, h, h + t, 1, step),
             _lambdas(ground_lam, lam)]
    return _text(lines)


def stripline(w, t, h, ground_width, ground_t, lam, *, h_top=None, ground_lam=None,
              step=None, ground_step=None, comment=None):
    """One strip (conductor 1) of width w and thickness t between two ground planes
    (both conductor 0) of width ground_width and thickness ground_t: h above the lower
    plane and h_top (default h) below the upper one."""
    h_top = h if h_top is None else h_top
    _check_positive(w=w, t=t, h=h, h_top=h_top, ground_width=ground_width,
                    ground_t=ground_t, lam=lam)
    ground_lam = lam if ground_lam is None else ground_lam
    _check_positive(ground_lam=ground_lam)
    _check_fits(ground_width, w)
    step = _strip_step(w, t, lam, step)
    ground_step = _ground_step(ground_width, ground_lam, ground_step)
    top = h + t + h_top
    lines = [_comment(comment, f"stripline: w {w:g} um, t {t:g} um, {h:g} um above and "
                               f"{h_top:g} um below {ground_width:g} x {ground_t:g} um "
                               f"ground planes"),
             "rem box xa xb ya yb conductor [intervals along x] [intervals along y]",
             _ground_box(ground_width, -ground_t, 0.0, ground_step),
             _ground_box(ground_width, top, top + ground_t, ground_step),
             _strip_box(-w / 2, w / 2, h, h + t, 1, step),
             _lambdas(ground_lam, lam)]
    return _text(lines)


def coupled_microstrips(w, s, t, h, ground_width, ground_t, lam, *, ground_lam=None,
                        step=None, ground_step=None, comment=None):
    """Two strips (conductors 1 and 2, left and right) of width w and thickness t, a gap
    s apart, at height h above a ground plane (conductor 0) of width ground_width and
    thickness ground_t."""
    _check_positive(w=w, s=s, t=t, h=h, ground_width=ground_width, ground_t=ground_t,
                    lam=lam)
    ground_lam = lam if ground_lam is None else ground_lam
    _check_positive(ground_lam=ground_lam)
    _check_fits(ground_width, 2 * w + s)
    step = _strip_step(w, t, lam, step)
    ground_step = _ground_step(ground_width, ground_lam, ground_step)
    lines = [_comment(comment, f"coupled microstrips: w {w:g} um, gap {s:g} um, t {t:g} "
                               f"um, {h:g} um above a {ground_width:g} x {ground_t:g} um "
                               f"ground plane"),
             "rem box xa xb ya yb conductor [intervals along x] [intervals along y]",
             _ground_box(ground_width, -ground_t, 0.0, ground_step),
             _strip_box(-s / 2 - w, -s / 2, h, h + t, 1, step),
             _strip_box(s / 2, s / 2 + w, h, h + t, 2, step),
             _lambdas(ground_lam, lam, lam)]
    return _text(lines)


def _check_positive(**values):
    for name, value in values.items():
        # Any real number (numpy's scalars too), but not a bool.
        if not (isinstance(value, numbers.Real) and not isinstance(value, bool)
                and math.isfinite(value) and value > 0):
            raise ValueError(f"{name} must be a positive number, not {value!r}")


def _check_fits(ground_width, strips_width):
    if strips_width >= ground_width:
        raise ValueError(f"the strips ({strips_width:g} um) must be narrower than the "
                         f"ground plane ({ground_width:g} um)")


def _strip_step(w, t, lam, step):
    if step is None:
        return min(lam / 4, t / 8, w / 20)
    _check_positive(step=step)
    return step


def _ground_step(width, lam, step):
    if step is None:
        return min(2 * lam, width / 100)
    _check_positive(ground_step=step)
    return step


def _intervals(length, step, least=3):
    return min(_MAX_INTERVALS, max(least, math.ceil(length / step - 1e-9)))


def _box(xa, xb, ya, yb, conductor, nh, nv):
    xa, xb, ya, yb = (float(v) for v in (xa, xb, ya, yb))
    return f"box {xa!r} {xb!r} {ya!r} {yb!r} {conductor} {nh} {nv}"


def _strip_box(xa, xb, ya, yb, conductor, step):
    return _box(xa, xb, ya, yb, conductor, _intervals(xb - xa, step, 10),
                _intervals(yb - ya, step, 6))


def _ground_box(width, ya, yb, step):
    return _box(-width / 2, width / 2, ya, yb, 0, _intervals(width, step),
                _intervals(yb - ya, step / 2, 6))


def _lambdas(*values):
    return "lambda " + " ".join(repr(float(v)) for v in values)


def _comment(comment, default):
    text = default if comment is None else str(comment)
    return "cc " + " ".join(text.splitlines())


def _text(lines):
    return "\n".join(lines + ["invisible"]) + "\n"
