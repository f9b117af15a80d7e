#!/usr/bin/env python3
"""Expected values for the animation tests, computed from the formulas of
animation keys (find, loop wrap, easing, linear and cubic interpolation, key
windows) and of the tween curves, independently of the engine's code.

Prints one case per line; test_animation_tables.cpp builds each case through
the engine's public interface and compares:

  interp LOOP LENGTH INTERP UPDATE N t0 v0 e0 ... TIME EXPECTED|nil
  window KIND LOOP LENGTH N t0 ... TIME DELTA i,j,...|-      (KIND: value, method)
  tween TRANS EASE T EXPECTED
"""
import math


def find(times, t):
    """Index of the key at t, else of the last key before t; -1 before the
    first key, -2 without keys."""
    if not times:
        return -2
    idx = -1
    for i, kt in enumerate(times):
        if kt <= t:
            idx = i
    return idx


def ease(x, c):
    x = min(max(x, 0.0), 1.0)
    if c > 0:
        if c < 1:
            return 1 - (1 - x) ** (1 / c)
        return x ** c
    if c < 0:
        if x < 0.5:
            return (2 * x) ** (-c) * 0.5
        return (1 - (1 - (x - 0.5) * 2) ** (-c)) * 0.5 + 0.5
    return 0.0


def frac(a, span):
    return a / span if abs(span) > 0.00001 else 0.0


def cubic(pre, a, b, post, c):
    return 0.5 * (2 * a + (b - pre) * c + (2 * pre - 5 * a + 4 * b - post) * c * c
                  + (3 * a - pre - 3 * b + post) * c ** 3)


def interpolate(keys, length, loop, interp, t):
    """keys: list of (time, value, transition)."""
    times = [k[0] for k in keys]
    n = find(times, length) + 1
    if n <= 0:
        return None
    if n == 1:
        return keys[0][1]
    idx = min(find(times, t), n - 1)
    if loop:
        if idx >= 0 and idx + 1 < n:
            nxt = idx + 1
            c = frac(t - times[idx], times[nxt] - times[idx])
        elif idx >= 0:
            nxt = 0
            c = frac(t - times[idx], (length - times[idx]) + times[0])
        else:
            idx, nxt = n - 1, 0
            gap = max(0.0, length - times[n - 1])
            c = frac(t + gap, times[0] + gap)
    else:
        if idx < 0:
            return keys[0][1]
        if idx == n - 1:
            return keys[idx][1]
        nxt = idx + 1
        c = frac(t - times[idx], times[nxt] - times[idx])
    e = keys[idx][2]
    if e == 0 or nxt == idx:
        return keys[idx][1]
    if e != 1:
        c = ease(c, e)
    a, b = keys[idx][1], keys[nxt][1]
    if interp == 0:
        return a
    if interp == 1:
        return a * (1 - c) + b * c
    pre = keys[max(idx - 1, 0)][1]
    post = keys[nxt + 1][1] if nxt + 1 < n else keys[nxt][1]
    return cubic(pre, a, b, post, c)


def fposmod(x, y):
    if x >= 0:
        return math.fmod(x, y)
    return y - math.fmod(-x, y)


def key_range(times, a, b, length):
    if b == length and a != length:
        b = length * 1.01
    return [i for i, kt in enumerate(times) if a <= kt < b]


def window(times, length, loop, t, delta, method):
    f, to = t - delta, t
    if f > to:
        f, to = to, f
    if loop and length > 0:
        if method:
            if f > length or f < 0:
                f = fposmod(f, length)
            if to > length or to < 0:
                to = fposmod(to, length)
        else:
            f = fposmod(f, length)
            to = fposmod(to, length)
        if f > to:
            return key_range(times, f, length, length) + key_range(times, 0, to, length)
    else:
        f = min(max(f, 0.0), length)
        to = min(max(to, 0.0), length)
    return key_range(times, f, to, length)


# --- tween curves (start 0, change 1, duration 1) ---------------------------

def bounce_out(t):
    if t < 1 / 2.75:
        return 7.5625 * t * t
    if t < 2 / 2.75:
        t -= 1.5 / 2.75
        return 7.5625 * t * t + 0.75
    if t < 2.5 / 2.75:
        t -= 2.25 / 2.75
        return 7.5625 * t * t + 0.9375
    t -= 2.625 / 2.75
    return 7.5625 * t * t + 0.984375


def back_in(t):
    s = 1.70158
    return t * t * ((s + 1) * t - s)


def back_out(t):
    s = 1.70158
    t -= 1
    return t * t * ((s + 1) * t + s) + 1


def back_in_out(t):
    s = 1.70158 * 1.525
    t *= 2
    if t < 1:
        return 0.5 * (t * t * ((s + 1) * t - s))
    t -= 2
    return 0.5 * (t * t * ((s + 1) * t + s) + 2)


def elastic_in(t):
    if t in (0, 1):
        return t
    p = 0.3
    s = p / 4
    t -= 1
    return -(2 ** (10 * t) * math.sin((t - s) * 2 * math.pi / p))


def elastic_out(t):
    if t in (0, 1):
        return t
    p = 0.3
    s = p / 4
    return 2 ** (-10 * t) * math.sin((t - s) * 2 * math.pi / p) + 1


def elastic_in_out(t):
    if t in (0, 1):
        return t
    p = 0.45
    s = p / 4
    t = t * 2 - 1
    if t < 0:
        return -0.5 * 2 ** (10 * t) * math.sin((t - s) * 2 * math.pi / p)
    return 2 ** (-10 * t) * math.sin((t - s) * 2 * math.pi / p) * 0.5 + 1


IN = {
    0: lambda t: t,
    1: lambda t: 1 - math.cos(t * math.pi / 2),
    2: lambda t: t ** 5,
    3: lambda t: t ** 4,
    4: lambda t: t ** 2,
    5: lambda t: 0.0 if t == 0 else 2 ** (10 * (t - 1)),
    6: elastic_in,
    7: lambda t: t ** 3,
    8: lambda t: 1 - math.sqrt(1 - t * t),
    9: lambda t: 1 - bounce_out(1 - t),
    10: back_in,
}
OUT = {
    0: lambda t: t,
    1: lambda t: math.sin(t * math.pi / 2),
    2: lambda t: (t - 1) ** 5 + 1,
    3: lambda t: 1 - (t - 1) ** 4,
    4: lambda t: 1 - (1 - t) ** 2,
    5: lambda t: 1.0 if t == 1 else 1 - 2 ** (-10 * t),
    6: elastic_out,
    7: lambda t: (t - 1) ** 3 + 1,
    8: lambda t: math.sqrt(1 - (t - 1) ** 2),
    9: bounce_out,
    10: back_out,
}


def in_out(trans, t):
    if trans == 6:
        return elastic_in_out(t)
    if trans == 10:
        return back_in_out(t)
    if t < 0.5:
        return IN[trans](2 * t) / 2
    return OUT[trans](2 * t - 1) / 2 + 0.5


def out_in(trans, t):
    if t < 0.5:
        return OUT[trans](2 * t) / 2
    return IN[trans](2 * t - 1) / 2 + 0.5


def tween(trans, ease_type, t):
    return [IN[trans], OUT[trans], lambda x: in_out(trans, x), lambda x: out_in(trans, x)][ease_type](t)


def fmt(v):
    return repr(float(v))


def main():
    lines = []
    key_sets = [
        [(0.0, 0.0, 1.0), (1.0, 10.0, 1.0)],
        [(0.0, 0.0, 2.0), (1.0, 10.0, 1.0)],
        [(0.0, 0.0, 0.5), (1.0, 10.0, 1.0)],
        [(0.0, 0.0, -2.0), (1.0, 10.0, 1.0)],
        [(0.0, 5.0, 0.0), (0.5, 7.0, 1.0), (1.0, 9.0, 1.0)],
        [(0.2, 1.0, 1.0), (0.8, 3.0, 1.0)],
        [(0.2, 1.0, 1.5), (0.5, -2.0, 1.0), (0.8, 3.0, 0.7)],
        [(0.0, 1.0, 1.0), (0.3, 4.0, 1.0), (0.6, 2.0, 1.0), (1.0, 8.0, 1.0)],
        [(0.1, 2.0, 1.0), (0.4, 6.0, 1.0), (0.7, 1.0, 1.0), (1.5, 9.0, 1.0)],  # a key after the end
        [(0.5, 3.0, 1.0)],
        [(1.5, 3.0, 1.0)],  # no key inside the length
    ]
    times = [0.0, 0.05, 0.1, 0.2, 0.25, 0.35, 0.5, 0.65, 0.8, 0.9, 0.95, 1.0]
    for keys in key_sets:
        for loop in (0, 1):
            for interp in (0, 1, 2):
                for update in (0, 1):
                    for t in times:
                        v = interpolate(keys, 1.0, loop, interp if update == 0 else 0, t)
                        head = "interp %d %s %d %d %d " % (loop, fmt(1.0), interp, update, len(keys))
                        head += " ".join("%s %s %s" % (fmt(k[0]), fmt(k[1]), fmt(k[2])) for k in keys)
                        lines.append(head + " %s %s" % (fmt(t), "nil" if v is None else fmt(v)))

    win_keys = [
        [0.0, 0.25, 0.5, 0.75, 1.0],
        [0.125, 0.375, 0.875],
        [],
    ]
    # Binary fractions: the windows' ends are exact in single precision too.
    steps = [(0.25, 0.25), (0.5, 0.25), (0.375, 0.125), (1.0, 0.25), (1.0, 0.0), (0.125, 0.25), (0.0625, 0.375),
             (0.5, -0.25), (1.25, 0.5), (0.0, 0.25), (0.9375, 0.875)]
    for keys in win_keys:
        for kind in ("value", "method"):
            for loop in (0, 1):
                for t, d in steps:
                    idx = window(keys, 1.0, loop, t, d, kind == "method")
                    head = "window %s %d %s %d " % (kind, loop, fmt(1.0), len(keys))
                    head += " ".join(fmt(k) for k in keys)
                    lines.append(head + " %s %s %s" % (fmt(t), fmt(d), ",".join(str(i) for i in idx) if idx else "-"))

    for trans in range(11):
        for ease_type in range(4):
            for i in range(11):
                t = i / 10
                lines.append("tween %d %d %s %s" % (trans, ease_type, fmt(t), fmt(tween(trans, ease_type, t))))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
