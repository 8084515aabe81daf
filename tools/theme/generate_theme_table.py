#!/usr/bin/env python3
"""Computes the application's fixed colour roles from its seed colours.

Usage: generate_theme_table.py [--output FILE | --check FILE | --self-test]

Each seed gives six tonal palettes in the HCT colour space (hue and chroma of the CAM16
appearance model under standard viewing conditions, tone = CIE L*): primary (seed hue, chroma
36), secondary (seed hue, 16), tertiary (seed hue + 60 degrees, 24), neutral (seed hue, 6),
neutral variant (seed hue, 8) and error (hue 25, chroma 84). Every role is one palette at one
tone, with separate tones for the light and the dark scheme.

The table is generated once and committed as app/widgets/theme_table.inc; --check fails when
the committed file differs from what this script computes, --self-test checks the colour model
against round trips through sRGB.
"""

import argparse
import math
import os
import sys

SEEDS = (
    ("standard", 0xFF1A73E8),
    ("startupFailure", 0xFF075985),
)

# role: (palette, light tone, dark tone)
ROLES = (
    ("primary", "primary", 40, 80),
    ("onPrimary", "primary", 100, 20),
    ("primaryContainer", "primary", 90, 30),
    ("onPrimaryContainer", "primary", 10, 90),
    ("inversePrimary", "primary", 80, 40),
    ("secondary", "secondary", 40, 80),
    ("onSecondary", "secondary", 100, 20),
    ("secondaryContainer", "secondary", 90, 30),
    ("onSecondaryContainer", "secondary", 10, 90),
    ("tertiary", "tertiary", 40, 80),
    ("onTertiary", "tertiary", 100, 20),
    ("tertiaryContainer", "tertiary", 90, 30),
    ("onTertiaryContainer", "tertiary", 10, 90),
    ("error", "error", 40, 80),
    ("onError", "error", 100, 20),
    ("errorContainer", "error", 90, 30),
    ("onErrorContainer", "error", 10, 90),
    ("surface", "neutral", 98, 6),
    ("onSurface", "neutral", 10, 90),
    ("surfaceDim", "neutral", 87, 6),
    ("surfaceBright", "neutral", 98, 24),
    ("surfaceContainerLowest", "neutral", 100, 4),
    ("surfaceContainerLow", "neutral", 96, 10),
    ("surfaceContainer", "neutral", 94, 12),
    ("surfaceContainerHigh", "neutral", 92, 17),
    ("surfaceContainerHighest", "neutral", 90, 22),
    ("surfaceVariant", "neutralVariant", 90, 30),
    ("onSurfaceVariant", "neutralVariant", 30, 80),
    ("inverseSurface", "neutral", 20, 90),
    ("onInverseSurface", "neutral", 95, 20),
    ("outline", "neutralVariant", 50, 60),
    ("outlineVariant", "neutralVariant", 80, 30),
    ("shadow", "neutral", 0, 0),
    ("scrim", "neutral", 0, 0),
    ("surfaceTint", "primary", 40, 80),
)

# --- sRGB and CIE L* ----------------------------------------------------------------------

SRGB_TO_XYZ = (
    (0.41233895, 0.35762064, 0.18051042),
    (0.2126, 0.7152, 0.0722),
    (0.01932141, 0.11916382, 0.95034478),
)
WHITE_POINT_D65 = (95.047, 100.0, 108.883)


def mat_mul(m, v):
    return tuple(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] for i in range(3))


def mat_inverse(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return (
        ((e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det),
        ((f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det),
        ((d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det),
    )


XYZ_TO_SRGB = mat_inverse(SRGB_TO_XYZ)


def linearized(channel):
    """8-bit sRGB channel to linear light, 0..100."""
    n = channel / 255.0
    return 100.0 * (n / 12.92 if n <= 0.040449936 else ((n + 0.055) / 1.055) ** 2.4)


def delinearized(value):
    """Linear light 0..100 to an 8-bit sRGB channel (unclamped float)."""
    n = value / 100.0
    d = n * 12.92 if n <= 0.0031308 else 1.055 * n ** (1.0 / 2.4) - 0.055
    return d * 255.0


def channels(argb):
    return ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)


def xyz_of(argb):
    return mat_mul(SRGB_TO_XYZ, tuple(linearized(c) for c in channels(argb)))


def lab_f(t):
    e = 216.0 / 24389.0
    kappa = 24389.0 / 27.0
    return t ** (1.0 / 3.0) if t > e else (kappa * t + 16.0) / 116.0


def lab_f_inverse(ft):
    e = 216.0 / 24389.0
    kappa = 24389.0 / 27.0
    cube = ft * ft * ft
    return cube if cube > e else (116.0 * ft - 16.0) / kappa


def lstar_of_y(y):
    return 116.0 * lab_f(y / 100.0) - 16.0


def y_of_lstar(lstar):
    return 100.0 * lab_f_inverse((lstar + 16.0) / 116.0)


# --- CAM16 under standard viewing conditions -------------------------------------------------

M16 = (
    (0.401288, 0.650173, -0.051461),
    (-0.250268, 1.204414, 0.045854),
    (-0.002079, 0.048952, 0.953127),
)
M16_INVERSE = mat_inverse(M16)


class Viewing:
    """D65 white, adapting luminance of a mid-grey at 200/pi cd/m2, L* 50 background, average
    surround; the conditions the tonal palettes are defined in."""

    def __init__(self):
        adapting_luminance = (200.0 / math.pi) * y_of_lstar(50.0) / 100.0
        background_y = y_of_lstar(50.0)
        surround = 2.0
        rgb_w = mat_mul(M16, WHITE_POINT_D65)
        f = 0.8 + surround / 10.0
        self.c = (0.59 + (0.69 - 0.59) * (f - 0.9) * 10.0) if f >= 0.9 else (
            0.525 + (0.59 - 0.525) * (f - 0.8) * 10.0)
        d = f * (1.0 - (1.0 / 3.6) * math.exp((-adapting_luminance - 42.0) / 92.0))
        d = min(1.0, max(0.0, d))
        self.nc = f
        self.rgb_d = tuple(d * (100.0 / w) + 1.0 - d for w in rgb_w)
        k = 1.0 / (5.0 * adapting_luminance + 1.0)
        k4 = k ** 4
        k4f = 1.0 - k4
        self.fl = k4 * adapting_luminance + 0.1 * k4f * k4f * (5.0 * adapting_luminance) ** (1.0 / 3.0)
        self.n = background_y / WHITE_POINT_D65[1]
        self.z = 1.48 + math.sqrt(self.n)
        self.nbb = 0.725 / self.n ** 0.2
        self.ncb = self.nbb
        rgb_a = []
        for w, dw in zip(rgb_w, self.rgb_d):
            factor = (self.fl * dw * w / 100.0) ** 0.42
            rgb_a.append(400.0 * factor / (factor + 27.13))
        self.aw = (2.0 * rgb_a[0] + rgb_a[1] + 0.05 * rgb_a[2]) * self.nbb


VIEWING = Viewing()


def cam16_of_xyz(xyz, vc=VIEWING):
    """(J, chroma, hue in degrees)."""
    rgb = mat_mul(M16, xyz)
    adapted = []
    for value, d in zip(rgb, vc.rgb_d):
        af = (vc.fl * abs(d * value) / 100.0) ** 0.42
        adapted.append(math.copysign(400.0 * af / (af + 27.13), d * value))
    r, g, b = adapted
    a = (11.0 * r - 12.0 * g + b) / 11.0
    bb = (r + g - 2.0 * b) / 9.0
    u = (20.0 * r + 20.0 * g + 21.0 * b) / 20.0
    p2 = (40.0 * r + 20.0 * g + b) / 20.0
    hue = math.degrees(math.atan2(bb, a)) % 360.0
    ac = p2 * vc.nbb
    j = 100.0 * (ac / vc.aw) ** (vc.c * vc.z) if ac > 0 else 0.0
    hue_prime = hue + 360.0 if hue < 20.14 else hue
    e_hue = 0.25 * (math.cos(math.radians(hue_prime) + 2.0) + 3.8)
    p1 = 50000.0 / 13.0 * e_hue * vc.nc * vc.ncb
    t = p1 * math.hypot(a, bb) / (u + 0.305)
    alpha = t ** 0.9 * (1.64 - 0.29 ** vc.n) ** 0.73
    chroma = alpha * math.sqrt(j / 100.0)
    return j, chroma, hue


def xyz_of_cam16(j, chroma, hue, vc=VIEWING):
    alpha = 0.0 if chroma == 0.0 or j == 0.0 else chroma / math.sqrt(j / 100.0)
    t = (alpha / (1.64 - 0.29 ** vc.n) ** 0.73) ** (1.0 / 0.9)
    h = math.radians(hue)
    e_hue = 0.25 * (math.cos(h + 2.0) + 3.8)
    ac = vc.aw * (j / 100.0) ** (1.0 / vc.c / vc.z)
    p1 = e_hue * (50000.0 / 13.0) * vc.nc * vc.ncb
    p2 = ac / vc.nbb
    h_sin, h_cos = math.sin(h), math.cos(h)
    gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * h_cos + 108.0 * t * h_sin)
    a = gamma * h_cos
    b = gamma * h_sin
    r_a = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0
    g_a = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0
    b_a = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0
    rgb = []
    for value, d in zip((r_a, g_a, b_a), vc.rgb_d):
        base = max(0.0, 27.13 * abs(value) / (400.0 - abs(value)))
        rgb.append(math.copysign(100.0 / vc.fl * base ** (1.0 / 0.42), value) / d)
    return mat_mul(M16_INVERSE, tuple(rgb))


# --- HCT ----------------------------------------------------------------------------------------


def hct_of(argb):
    j, chroma, hue = cam16_of_xyz(xyz_of(argb))
    return hue, chroma, lstar_of_y(xyz_of(argb)[1])


def _linear_rgb_at(j, chroma, hue):
    return mat_mul(XYZ_TO_SRGB, xyz_of_cam16(j, chroma, hue))


def _j_for_tone(chroma, hue, tone):
    """The CAM16 lightness J whose colour of this hue and chroma has luminance Y(tone)."""
    target = y_of_lstar(tone)
    low, high = 0.0, 100.0
    for _ in range(60):
        mid = (low + high) / 2.0
        if xyz_of_cam16(mid, chroma, hue)[1] < target:
            low = mid
        else:
            high = mid
    return (low + high) / 2.0


def _in_gamut(linear_rgb):
    return all(-1e-9 <= c <= 100.0 + 1e-9 for c in linear_rgb)


def argb_of_hct(hue, chroma, tone):
    """The colour of this hue and tone with the chroma asked for, or the largest chroma sRGB
    holds at that hue and tone. Tones 0 and 100 are black and white."""
    if tone <= 0.0:
        return 0xFF000000
    if tone >= 100.0:
        return 0xFFFFFFFF

    def colour_at(c):
        rgb = _linear_rgb_at(_j_for_tone(c, hue, tone), c, hue)
        return rgb, _in_gamut(rgb)

    rgb, inside = colour_at(chroma)
    if not inside:
        low, high = 0.0, chroma
        rgb = colour_at(0.0)[0]
        for _ in range(50):
            mid = (low + high) / 2.0
            candidate, ok = colour_at(mid)
            if ok:
                low, rgb = mid, candidate
            else:
                high = mid
    r, g, b = (min(255, max(0, int(math.floor(delinearized(c) + 0.5)))) for c in rgb)
    return 0xFF000000 | (r << 16) | (g << 8) | b


# --- Schemes ------------------------------------------------------------------------------------


def palettes_of(seed):
    hue, _chroma, _tone = hct_of(seed)
    return {
        "primary": (hue, 36.0),
        "secondary": (hue, 16.0),
        "tertiary": ((hue + 60.0) % 360.0, 24.0),
        "neutral": (hue, 6.0),
        "neutralVariant": (hue, 8.0),
        "error": (25.0, 84.0),
    }


def table():
    """[(role, [light, dark] per seed)]"""
    palettes = [palettes_of(argb) for _name, argb in SEEDS]
    rows = []
    for role, palette, light_tone, dark_tone in ROLES:
        values = []
        for p in palettes:
            hue, chroma = p[palette]
            values.append(argb_of_hct(hue, chroma, light_tone))
            values.append(argb_of_hct(hue, chroma, dark_tone))
        rows.append((role, values))
    return rows


def render():
    columns = ", ".join(f"{name} {brightness}" for name, _argb in SEEDS
                        for brightness in ("light", "dark"))
    seeds = ", ".join(f"{name} 0x{argb:08X}" for name, argb in SEEDS)
    lines = [
        "// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary",
        "// Generated by tools/theme/generate_theme_table.py; edit the script, not this file.",
        f"// Seeds: {seeds}.",
        f"// VESK_COLOR_ROLE(role, {columns})",
    ]
    for role, values in table():
        lines.append(f"VESK_COLOR_ROLE({role}, " + ", ".join(f"0x{v:08X}" for v in values) + ")")
    return "\n".join(lines) + "\n"


def self_test():
    """Every colour survives the trip into HCT and back; tone is L*; tones 0 and 100 are
    black and white; a chroma above what sRGB holds is reduced, not wrapped."""
    failures = []
    samples = [0xFF1A73E8, 0xFF075985, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
               0xFF808080, 0xFF123456, 0xFFFEDCBA, 0xFF010101, 0xFFFAFAFA]
    samples += [0xFF000000 | (r << 16) | (g << 8) | b
                for r in range(0, 256, 51) for g in range(0, 256, 51) for b in range(0, 256, 51)]
    for argb in samples:
        hue, chroma, tone = hct_of(argb)
        back = argb_of_hct(hue, chroma, tone)
        worst = max(abs(x - y) for x, y in zip(channels(argb), channels(back)))
        if worst > 1:
            failures.append(f"0x{argb:08X} -> ({hue:.2f}, {chroma:.2f}, {tone:.2f}) -> 0x{back:08X}")
    if argb_of_hct(120.0, 50.0, 0.0) != 0xFF000000 or argb_of_hct(120.0, 50.0, 100.0) != 0xFFFFFFFF:
        failures.append("tones 0 and 100 are not black and white")
    for tone in (10, 50, 90):
        vivid = argb_of_hct(264.0, 200.0, tone)
        _h, _c, back_tone = hct_of(vivid)
        if abs(back_tone - tone) > 0.5:
            failures.append(f"out-of-gamut chroma at tone {tone} lost its tone: {back_tone:.2f}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_output = os.path.normpath(os.path.join(here, "..", "..", "app", "widgets", "theme_table.inc"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--output", default=None)
    group.add_argument("--check", default=None)
    group.add_argument("--self-test", action="store_true")
    options = parser.parse_args()
    if options.self_test:
        return self_test()
    text = render()
    if options.check:
        with open(options.check, encoding="utf-8") as committed:
            if committed.read() != text:
                print(f"{options.check} differs from what {os.path.basename(__file__)} computes; "
                      "run it to regenerate the table", file=sys.stderr)
                return 1
        return 0
    with open(options.output or default_output, "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
