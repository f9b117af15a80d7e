#!/usr/bin/python3
"""Reference images of the canvas fixture scenes, computed with numpy from
the scene text alone (no engine code), and the comparison of a screenshot
against them.

  canvas_reference.py render SCENE OUT.png
  canvas_reference.py compare SHOT.png REF.png [DIFF.png]

A scene is one command per line (see tests/fixtures/canvas/*.scene). The
renderer applies the canvas rules the engine documents: items drawn in z
order (children relative to their parent's z, behind-parent children
first, siblings by list order or by y), clipping to the intersection of the
clipping ancestors, opacity products (skipped below 0.007), blend modes and
the canvas modulate; pixels are covered when their centre is inside a
triangle.
"""
import sys

import numpy as np
from PIL import Image

BLEND = {"mix": 0, "add": 1, "sub": 2, "mul": 3, "premult": 4}


class Item:
    def __init__(self, ident, parent, tx, ty):
        self.id = ident
        self.parent = parent
        self.xform = np.array([[1.0, 0.0, tx], [0.0, 1.0, ty]])
        self.z = 0
        self.zrel = True
        self.sorty = False
        self.clip = False
        self.opacity = 1.0
        self.selfopacity = 1.0
        self.ontop = True
        self.blend = 0
        self.visible = True
        self.commands = []
        self.children = []
        self.mirror = (0.0, 0.0)
        self.light_mask = 1
        self.material = None
        self.parent_material = False


LIGHT_MODES = {"add": 0, "sub": 1, "mix": 2, "mask": 3}
SHADING = {"normal": 0, "unshaded": 1, "lightonly": 2}


class Light:
    """A canvas light: its texture centred on its position (moved by the
    offset, scaled by the scale) colours what it covers by colour x energy."""

    def __init__(self, tex, x, y):
        self.tex, self.x, self.y = tex, x, y
        self.scale = 1.0
        self.offset = (0.0, 0.0)
        self.color = (1.0, 1.0, 1.0, 1.0)
        self.energy = 1.0
        self.zrange = (-1024, 1024)
        self.mask = 1
        self.shadow_mask = -1
        self.enabled = True
        self.mode = 0
        self.shadow = False
        self.shadow_color = (0.0, 0.0, 0.0, 0.0)

    def rect(self):
        """(x0, y0, x1, y1) of the light texture on the canvas."""
        w, h = self.tex.w * self.scale, self.tex.h * self.scale
        x0 = self.x + self.offset[0] - w / 2
        y0 = self.y + self.offset[1] - h / 2
        return (x0, y0, x0 + w, y0 + h)


class Occluder:
    """Segments that block the lights sharing a bit of its mask; with a
    cull mode, a side casts only when the light sees the polygon's inside
    of it (a polygon wound the culled way lets the light into itself)."""

    def __init__(self, x, y, cull, mask, closed, pts):
        pts = [(px + x, py + y) for px, py in pts]
        n = len(pts)
        if n < 3:
            self.segments = [(pts[i], pts[i + 1]) for i in range(0, n - 1, 2)]
        else:
            self.segments = [(pts[i], pts[(i + 1) % n]) for i in range(n if closed else n - 1)]
        self.cull, self.mask = cull, mask


class Material:
    """Shading mode and, for a custom shader, the numpy expressions that
    stand for its snippets: the fragment one gives the new colour from c
    (colours, N x 4), uv (N x 2) and p (parameters), the light one the new
    light from c, light and p."""

    def __init__(self, shading):
        self.shading = shading
        self.shader = None
        self.params = {}


def _rects_overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class Texture:
    def __init__(self, w, h, filt, repeat, cell, c1, c2):
        ys, xs = np.mgrid[0:h, 0:w]
        checker = ((xs // cell + ys // cell) % 2).astype(bool)
        self.data = np.where(checker[..., None], np.array(c2), np.array(c1)).astype(np.float64)
        self.w, self.h, self.filter, self.repeat = w, h, filt, repeat


def mat_mul(a, b):
    m = np.vstack([a, [0, 0, 1]]) @ np.vstack([b, [0, 0, 1]])
    return m[:2]


def xform_pt(m, x, y):
    return (m[0, 0] * x + m[0, 1] * y + m[0, 2], m[1, 0] * x + m[1, 1] * y + m[1, 2])


class Scene:
    def __init__(self, path):
        self.w, self.h = 320, 240
        self.clear = (0.3, 0.3, 0.3)
        self.modulate = (1.0, 1.0, 1.0, 1.0)
        self.textures = {}
        self.items = {}
        self.roots = {"canvas": [], "rt": []}
        self.rt = None
        self.rt_clear = (0.0, 0.0, 0.0)
        self.lights = {}
        self.occluders = []
        self.materials = {}
        self.shaders = {}
        for line in open(path):
            p = line.split()
            if not p or p[0].startswith("#"):
                continue
            self.command(p)

    def command(self, p):
        c, a = p[0], p[1:]
        if c == "ptrtris":
            # Triangles recorded from borrowed arrays: they draw as recorded.
            c = p[0] = "tris"
        f = lambda i: float(a[i])
        if c == "size":
            self.w, self.h = int(a[0]), int(a[1])
        elif c == "clear":
            self.clear = (f(0), f(1), f(2))
        elif c == "modulate":
            self.modulate = tuple(f(i) for i in range(4))
        elif c == "texture":
            self.textures[a[0]] = Texture(int(a[1]), int(a[2]), a[3] == "1", a[4] == "1", int(a[6]),
                                          [float(v) for v in a[7:11]], [float(v) for v in a[11:15]])
        elif c == "rtview":
            self.rt = (int(a[0]), int(a[1]))
        elif c == "rtclear":
            self.rt_clear = (f(0), f(1), f(2))
        elif c == "item":
            it = Item(a[0], a[1], f(2), f(3))
            self.items[a[0]] = it
            if a[1] in self.roots:
                self.roots[a[1]].append(it)
            else:
                self.items[a[1]].children.append(it)
        elif c == "set":
            it, key, v = self.items[a[0]], a[1], a[2]
            if key == "z":
                it.z = int(v)
            elif key == "zrel":
                it.zrel = v == "1"
            elif key == "sorty":
                it.sorty = v == "1"
            elif key == "clip":
                it.clip = v == "1"
            elif key == "opacity":
                it.opacity = float(v)
            elif key == "selfopacity":
                it.selfopacity = float(v)
            elif key == "ontop":
                it.ontop = v == "1"
            elif key == "blend":
                it.blend = BLEND[v]
            elif key == "visible":
                it.visible = v == "1"
            elif key == "lightmask":
                it.light_mask = int(v)
            elif key == "material":
                it.material = self.materials[v]
            elif key == "parentmaterial":
                it.parent_material = v == "1"
        elif c == "light":
            self.lights[a[0]] = Light(self.textures[a[1]], f(2), f(3))
        elif c == "lset":
            li, key = self.lights[a[0]], a[1]
            if key == "scale":
                li.scale = f(2)
            elif key == "offset":
                li.offset = (f(2), f(3))
            elif key == "color":
                li.color = tuple(f(i) for i in range(2, 6))
            elif key == "energy":
                li.energy = f(2)
            elif key == "zrange":
                li.zrange = (int(a[2]), int(a[3]))
            elif key == "mask":
                li.mask = int(a[2])
            elif key == "shadowmask":
                li.shadow_mask = int(a[2])
            elif key == "enabled":
                li.enabled = a[2] == "1"
            elif key == "mode":
                li.mode = LIGHT_MODES[a[2]]
            elif key == "shadow":
                li.shadow = a[2] == "1"
            elif key == "shadowcolor":
                li.shadow_color = tuple(f(i) for i in range(2, 6))
            # height and the shadow buffer size change nothing without normal maps
        elif c == "occluder":
            q = [float(x) for x in a[6:]]
            self.occluders.append(Occluder(f(1), f(2), a[3], int(a[4]), a[5] == "1",
                                           [(q[i], q[i + 1]) for i in range(0, len(q), 2)]))
        elif c == "material":
            self.materials[a[0]] = Material(SHADING[a[1]])
        elif c == "shader":
            pass  # GLSL for the engine; the reference follows pyfrag and pylight
        elif c == "pyfrag":
            self.shaders.setdefault(a[0], {})["fragment"] = " ".join(a[1:])
        elif c == "pylight":
            self.shaders.setdefault(a[0], {})["light"] = " ".join(a[1:])
        elif c == "mset":
            m = self.materials[a[0]]
            if a[1] == "shader":
                m.shader = self.shaders.setdefault(a[2], {})
            else:
                vals = [float(x) for x in a[3:]]
                m.params[a[2]] = vals[0] if len(vals) == 1 else np.array(vals)
        elif c == "mirror":
            self.items[a[0]].mirror = (f(1), f(2))
        else:
            self.items[a[0]].commands.append((c, a[1:]))

    # --- geometry of one item -------------------------------------------------

    def item_rect(self, it):
        """The bounding rectangle of the item's commands (own coordinates)."""
        r = None
        pending = None
        for c, a in it.commands:
            pts = None
            v = [float(x) if _isnum(x) else 0 for x in a]
            if c in ("rect", "texrect", "region", "style", "rtshow"):
                x, y, w, h = v[0], v[1], abs(v[2]), abs(v[3])
                pts = [(x, y), (x + w, y + h)]
            elif c == "circle":
                pts = [(v[0] - v[2], v[1] - v[2]), (v[0] + v[2], v[1] + v[2])]
            elif c == "line":
                pts = [(v[0], v[1]), (v[2], v[3])]
            elif c in ("poly", "tris", "prim"):
                q = v[4:]
                pts = [(q[i], q[i + 1]) for i in range(0, len(q), 2)]
            elif c == "xform":
                pending = np.array([[v[0], v[2], v[4]], [v[1], v[3], v[5]]])
                continue
            if pts is None:
                continue
            if pending is not None:
                x0, y0 = min(p[0] for p in pts), min(p[1] for p in pts)
                x1, y1 = max(p[0] for p in pts), max(p[1] for p in pts)
                pts = [xform_pt(pending, *q) for q in [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]]
                pending = None
            xs = [p[0] for p in pts]
            ys = [p[1] for p in pts]
            cr = (min(xs), min(ys), max(xs), max(ys))
            r = cr if r is None else (min(r[0], cr[0]), min(r[1], cr[1]), max(r[2], cr[2]), max(r[3], cr[3]))
        return r or (0, 0, 0, 0)

    # --- traversal -------------------------------------------------------------

    def collect(self, roots, base):
        zlists = {}

        def visit(it, xf, opacity, pz, clip, mat_owner=None):
            if not it.visible or opacity < 0.007:
                return
            if it.parent_material and mat_owner is not None:
                material = mat_owner.material
            else:
                mat_owner = it
                material = it.material
            xf = mat_mul(xf, it.xform)
            op = opacity * it.opacity
            kids = list(it.children)
            if it.sorty:
                kids.sort(key=lambda k: k.xform[1, 2])
            rect = self.item_rect(it)
            corners = [xform_pt(xf, rect[0], rect[1]), xform_pt(xf, rect[2], rect[1]),
                       xform_pt(xf, rect[2], rect[3]), xform_pt(xf, rect[0], rect[3])]
            gr = (min(p[0] for p in corners), min(p[1] for p in corners),
                  max(p[0] for p in corners), max(p[1] for p in corners))
            if it.clip:
                clip = gr if clip is None else (max(clip[0], gr[0]), max(clip[1], gr[1]), min(clip[2], gr[2]), min(clip[3], gr[3]))
            z = max(-4096, min(4096, pz + it.z)) if it.zrel else it.z
            for k in kids:
                if not k.ontop:
                    visit(k, xf, op, z, clip, mat_owner)
            if it.commands:
                zlists.setdefault(z, []).append((it, xf, op * it.selfopacity, clip, z, gr, material))
            for k in kids:
                if k.ontop:
                    visit(k, xf, op, z, clip, mat_owner)

        ident = np.array([[1.0, 0, 0], [0, 1.0, 0]])
        mirrored = any(r.mirror != (0, 0) for r in roots)
        if not mirrored:
            for r in roots:
                visit(r, ident, 1.0, 0, None)
            return [zlists[z] for z in sorted(zlists)]
        out = []
        for r in roots:
            shifts = [(0, 0)]
            mx, my = r.mirror
            if mx:
                shifts.append((mx, 0))
            if my:
                shifts.append((0, my))
            if mx and my:
                shifts.append((mx, my))
            for sx, sy in shifts:
                zlists = {}
                saved = r.xform.copy()
                r.xform = mat_mul(np.array([[1.0, 0, sx], [0, 1.0, sy]]), saved)
                visit(r, ident, 1.0, 0, None)
                r.xform = saved
                out.extend(zlists[z] for z in sorted(zlists))
        return out

    # --- drawing ------------------------------------------------------------------

    def render(self):
        rt_img = None
        if self.rt:
            w, h = self.rt
            rt_img = np.zeros((h, w, 3))
            rt_img[:] = self.clear
            canvas = Canvas(rt_img, self, None)
            for lst in self.collect(self.roots["rt"], None):
                for entry in lst:
                    canvas.draw_item(*entry[:4], modulate=(1, 1, 1, 1))
        img = np.zeros((self.h, self.w, 3))
        img[:] = self.clear
        canvas = Canvas(img, self, rt_img)
        lights = []
        for li in self.lights.values():
            r = li.rect()
            if li.enabled and r[2] > r[0] and r[3] > r[1] and _rects_overlap(r, (0, 0, self.w, self.h)):
                lights.append(li)
        mask_lights = [li for li in lights if li.mode == 3]
        for lst in self.collect(self.roots["canvas"], None):
            for it, xf, op, clip, z, gr, mat in lst:
                material = mat.shading if mat is not None else 0
                def touches(li):
                    return (it.light_mask & li.mask) and li.zrange[0] <= z <= li.zrange[1] and _rects_overlap(gr, li.rect())
                masked = any(touches(li) for li in mask_lights)
                unshaded = material == 1 or it.blend != 0
                canvas.material = mat
                if unshaded or (self.modulate[3] > 0.001 and material != 2 and not masked):
                    canvas.draw_item(it, xf, op, clip, modulate=self.modulate)
                if it.blend == 0 and not unshaded:
                    for li in lights:
                        if touches(li):
                            canvas.draw_item(it, xf, op, clip, modulate=(1, 1, 1, 1), light=li,
                                             shadowed=li.shadow and bool(it.light_mask & li.shadow_mask))
        return img

    def in_shadow(self, li, px, py):
        """Pixels (centres px, py) whose straight path from the light
        crosses a side of an occluder that casts for this light."""
        shadow = np.zeros(px.shape, dtype=bool)
        lx, ly = li.x, li.y
        dx, dy = px - lx, py - ly
        for occ in self.occluders:
            if not (occ.mask & li.shadow_mask):
                continue
            for (ax, ay), (bx, by) in occ.segments:
                ex, ey = bx - ax, by - ay
                side = ex * (ly - ay) - ey * (lx - ax)
                if occ.cull == "cw" and side <= 0:
                    continue
                if occ.cull == "ccw" and side >= 0:
                    continue
                den = dx * ey - dy * ex
                with np.errstate(divide="ignore", invalid="ignore"):
                    t = ((ax - lx) * ey - (ay - ly) * ex) / den
                    s = ((ax - lx) * dy - (ay - ly) * dx) / den
                shadow |= (np.abs(den) > 1e-12) & (t > 0) & (t < 1) & (s >= 0) & (s <= 1)
        return shadow


def _isnum(s):
    try:
        float(s)
        return True
    except ValueError:
        return False


class Canvas:
    def __init__(self, img, scene, rt_img):
        self.img = img
        self.scene = scene
        self.rt_img = rt_img
        h, w = img.shape[:2]
        ys, xs = np.mgrid[0:h, 0:w]
        self.px = xs + 0.5
        self.py = ys + 0.5
        self.material = None

    def shader_code(self, stage):
        m = self.material
        if m is None or not m.shader or stage not in m.shader:
            return None
        return m.shader[stage]

    def draw_item(self, it, xf, opacity, clip, modulate, light=None, shadowed=False):
        self.light = light
        self.shadowed = shadowed
        self.blend = it.blend
        self.mod = modulate if it.blend == 0 else (1, 1, 1, 1)
        self.clip = clip
        self.ignore_clip = False
        extra = np.array([[1.0, 0, 0], [0, 1.0, 0]])
        for c, a in it.commands:
            m = mat_mul(xf, extra)
            v = [float(x) if _isnum(x) else x for x in a]
            if c == "rect":
                x, y, w, h = v[0:4]
                self.quad(m, x, y, w, h, None, None, tuple(v[4:8]), opacity)
            elif c == "circle":
                cx, cy, r = v[0:3]
                pts = [(cx + np.sin(i * np.pi * 2 / 32) * r, cy + np.cos(i * np.pi * 2 / 32) * r) for i in range(32)]
                for i in range(32):
                    self.tri(m, [pts[i], pts[(i + 1) % 32], (cx, cy)], None, None, tuple(v[3:7]), opacity)
            elif c == "line":
                self.line(m, v, opacity)
            elif c in ("poly", "prim"):
                col = tuple(v[0:4])
                q = v[4:]
                pts = [(q[i], q[i + 1]) for i in range(0, len(q), 2)]
                for i in range(1, len(pts) - 1):
                    self.tri(m, [pts[0], pts[i], pts[i + 1]], None, None, col, opacity)
            elif c == "tris":
                col = tuple(v[0:4])
                q = v[4:]
                pts = [(q[i], q[i + 1]) for i in range(0, len(q), 2)]
                for i in range(0, len(pts) - 2, 3):
                    self.tri(m, pts[i:i + 3], None, None, col, opacity)
            elif c == "texrect":
                x, y, w, h = v[0:4]
                tex = self.scene.textures[a[4]]
                tile = len(a) > 5 and a[5] == "tile"
                flip_h, flip_v = w < 0, h < 0
                w, h = abs(w), abs(h)
                src = (0, 0, w, h) if tile else (0, 0, tex.w, tex.h)
                self.quad(m, x, y, w, h, tex, (src, flip_h, flip_v, tile), (1, 1, 1, 1), opacity)
            elif c == "region":
                x, y, w, h, sx, sy, sw, sh = v[0:8]
                tex = self.scene.textures[a[8]]
                self.quad(m, x, y, w, h, tex, ((sx, sy, sw, sh), False, False, False), (1, 1, 1, 1), opacity)
            elif c == "rtshow":
                x, y, w, h = v[0:4]
                rh, rw = self.rt_img.shape[:2]
                t = Texture(1, 1, True, False, 1, [0] * 4, [0] * 4)
                t.data = np.concatenate([self.rt_img, np.ones((rh, rw, 1))], axis=2)
                t.w, t.h = rw, rh
                self.quad(m, x, y, w, h, t, ((0, 0, rw, rh), False, False, False), (1, 1, 1, 1), opacity)
            elif c == "style":
                x, y, w, h = v[0:4]
                tex = self.scene.textures[a[4]]
                ml, mt, mr, mb = v[5:9]
                sxs = [x, x + ml, x + w - mr, x + w]
                sys_ = [y, y + mt, y + h - mb, y + h]
                uxs = [0, ml, tex.w - mr, tex.w]
                uys = [0, mt, tex.h - mb, tex.h]
                for j in range(3):
                    for i in range(3):
                        src = (uxs[i], uys[j], uxs[i + 1] - uxs[i], uys[j + 1] - uys[j])
                        self.quad(m, sxs[i], sys_[j], sxs[i + 1] - sxs[i], sys_[j + 1] - sys_[j], tex, (src, False, False, False), (1, 1, 1, 1), opacity)
            elif c == "xform":
                extra = np.array([[v[0], v[2], v[4]], [v[1], v[3], v[5]]])
            elif c == "blendcmd":
                self.blend = BLEND[a[0]]
            elif c == "clipignore":
                self.ignore_clip = a[0] == "1"

    def quad(self, m, x, y, w, h, tex, texinfo, col, opacity):
        pts = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
        uvs = None
        if tex is not None:
            (sx, sy, sw, sh), fh, fv, _ = texinfo
            uvs = [(sx, sy), (sx + sw, sy), (sx + sw, sy + sh), (sx, sy + sh)]
            if fh:
                uvs = [uvs[1], uvs[0], uvs[3], uvs[2]]
            if fv:
                uvs = [uvs[3], uvs[2], uvs[1], uvs[0]]
        self.tri(m, pts[0:3], tex, uvs[0:3] if uvs else None, col, opacity, texinfo)
        self.tri(m, [pts[0], pts[2], pts[3]], tex, [uvs[0], uvs[2], uvs[3]] if uvs else None, col, opacity, texinfo)

    def line(self, m, v, opacity):
        x0, y0, x1, y1 = v[0:4]
        col = tuple(v[4:8])
        width = v[8] if len(v) > 8 else 1.0
        (ax, ay), (bx, by) = xform_pt(m, x0, y0), xform_pt(m, x1, y1)
        dx, dy = bx - ax, by - ay
        ln = max(np.hypot(dx, dy), 1e-9)
        nx, ny = -dy / ln * width / 2, dx / ln * width / 2
        ident = np.array([[1.0, 0, 0], [0, 1.0, 0]])
        quad = [(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)]
        self.tri(ident, quad[0:3], None, None, col, opacity)
        self.tri(ident, [quad[0], quad[2], quad[3]], None, None, col, opacity)

    def tri(self, m, pts, tex, uvs, col, opacity, texinfo=None):
        p = [xform_pt(m, *q) for q in pts]
        (x0, y0), (x1, y1), (x2, y2) = p
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if abs(area) < 1e-9:
            return
        h, w = self.img.shape[:2]
        bx0 = max(int(np.floor(min(x0, x1, x2))), 0)
        bx1 = min(int(np.ceil(max(x0, x1, x2))), w)
        by0 = max(int(np.floor(min(y0, y1, y2))), 0)
        by1 = min(int(np.ceil(max(y0, y1, y2))), h)
        if self.clip is not None and not self.ignore_clip:
            cx0, cy0, cx1, cy1 = self.clip
            bx0, by0 = max(bx0, int(round(cx0))), max(by0, int(round(cy0)))
            bx1, by1 = min(bx1, int(round(cx1))), min(by1, int(round(cy1)))
        if bx1 <= bx0 or by1 <= by0:
            return
        px = self.px[by0:by1, bx0:bx1]
        py = self.py[by0:by1, bx0:bx1]
        w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
        w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
        w2 = 1 - w0 - w1
        inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
        if not inside.any():
            return
        src = np.zeros(px.shape + (4,))
        src[:] = (col[0], col[1], col[2], col[3] * opacity)
        if tex is not None:
            u = w0 * uvs[0][0] + w1 * uvs[1][0] + w2 * uvs[2][0]
            v = w0 * uvs[0][1] + w1 * uvs[1][1] + w2 * uvs[2][1]
            src *= sample(tex, u, v, texinfo[3] if texinfo else False)
        frag = self.shader_code("fragment")
        if frag is not None:
            uv = np.stack([u / tex.w, v / tex.h], axis=-1) if tex is not None else np.zeros(px.shape + (2,))
            src = np.array(eval(frag, {"np": np}, {"c": src, "uv": uv, "p": self.material.params}), dtype=np.float64) * np.ones(src.shape)
        src *= np.array(self.mod)
        if self.light is not None:
            self.apply_light(src, px, py)
        self.blend_into(src, inside, by0, by1, bx0, bx1)

    def apply_light(self, src, px, py):
        """The light pass of one light: inside the light texture the colour
        is multiplied by the texel x colour x energy (the shadow colour
        where shadowed); outside it the alpha is kept by mask lights and
        dropped by the others; blended by the light's mode."""
        li = self.light
        x0, y0, x1, y1 = li.rect()
        u = (px - x0) / (x1 - x0)
        v = (py - y0) / (y1 - y0)
        inside = (u >= 0) & (u < 1) & (v >= 0) & (v < 1)
        lc = np.array([li.color[0] * li.energy, li.color[1] * li.energy, li.color[2] * li.energy, li.color[3]])
        lit = sample(li.tex, u * li.tex.w, v * li.tex.h, False) * lc
        code = self.shader_code("light")
        if code is not None:
            lit = np.array(eval(code, {"np": np}, {"c": src, "light": lit, "p": self.material.params}), dtype=np.float64) * np.ones(lit.shape)
        if self.shadowed:
            sh = self.scene.in_shadow(li, px, py)
            lit[sh] = np.array(li.shadow_color)
        outside_alpha = 1.0 if li.mode == 3 else 0.0
        src[inside] *= lit[inside]
        src[~inside, 3] *= outside_alpha
        self.blend = {0: 1, 1: 2, 2: 0, 3: 0}[li.mode]

    def blend_into(self, src, mask, by0, by1, bx0, bx1):
        dst = self.img[by0:by1, bx0:bx1]
        a = src[..., 3:4]
        s = src[..., :3]
        if self.blend == 0:
            out = s * a + dst * (1 - a)
        elif self.blend == 1:
            out = s * a + dst
        elif self.blend == 2:
            out = dst - s * a
        elif self.blend == 3:
            out = s * dst
        else:
            out = s + dst * (1 - a)
        out = np.clip(out, 0, 1)
        dst[mask] = out[mask]


def sample(tex, u, v, tile):
    """Texels at texel coordinates (u, v): nearest, or bilinear with the
    texture's filter flag; clamped to the edge unless repeating."""
    repeat = tex.repeat or tile
    if not tex.filter:
        iu = np.floor(u).astype(int)
        iv = np.floor(v).astype(int)
        iu = iu % tex.w if repeat else np.clip(iu, 0, tex.w - 1)
        iv = iv % tex.h if repeat else np.clip(iv, 0, tex.h - 1)
        return tex.data[iv, iu]
    fu, fv = u - 0.5, v - 0.5
    iu, iv = np.floor(fu).astype(int), np.floor(fv).astype(int)
    au, av = (fu - iu)[..., None], (fv - iv)[..., None]

    def at(x, y):
        x = x % tex.w if repeat else np.clip(x, 0, tex.w - 1)
        y = y % tex.h if repeat else np.clip(y, 0, tex.h - 1)
        return tex.data[y, x]
    top = at(iu, iv) * (1 - au) + at(iu + 1, iv) * au
    bottom = at(iu, iv + 1) * (1 - au) + at(iu + 1, iv + 1) * au
    return top * (1 - av) + bottom * av


def main():
    if sys.argv[1] == "render":
        img = Scene(sys.argv[2]).render()
        Image.fromarray(np.round(img * 255).astype(np.uint8), "RGB").save(sys.argv[3])
        return 0
    if sys.argv[1] == "compare":
        shot = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
        ref = np.asarray(Image.open(sys.argv[3]).convert("RGB")).astype(int)
        if shot.shape != ref.shape:
            print("size %s != %s" % (shot.shape, ref.shape))
            return 1
        diff = np.abs(shot - ref).max(axis=2)
        bad = diff > 24
        # Edge pixels may differ (rasterisation rules): a pixel counts when
        # no neighbour of the reference matches it either.
        really_bad = bad.copy()
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                shifted = np.roll(np.roll(ref, dy, axis=0), dx, axis=1)
                really_bad &= np.abs(shot - shifted).max(axis=2) > 24
        frac = really_bad.mean()
        print("mismatched=%d (%.4f%%) differing=%d mean=%.3f" % (really_bad.sum(), frac * 100, bad.sum(), np.abs(shot - ref).mean()))
        if len(sys.argv) > 4:
            Image.fromarray((really_bad * 255).astype(np.uint8)).save(sys.argv[4])
        return 0 if frac < 0.002 and np.abs(shot - ref).mean() < 2.0 else 1
    if sys.argv[1] == "stretch":
        # The window of a project with a stretch mode and nothing but its
        # clear colour: the stretched area in that colour, black bars around.
        w, h, bw, bh = (int(v) for v in sys.argv[2:6])
        mode, aspect = sys.argv[6], sys.argv[7]
        color = [float(v) for v in sys.argv[8:11]]
        img = np.zeros((h, w, 3))
        if mode == "disabled" or aspect == "ignore":
            img[:] = color
        else:
            va, wa = bw / bh, w / h
            sw, sh = w, h
            if va < wa and aspect != "keep_height":
                sw, sh = h * va, h
            elif va > wa and aspect != "keep_width":
                sw, sh = w, w / va
            sw, sh = int(np.floor(sw)), int(np.floor(sh))
            mx = int(round((w - sw) / 2)) if sw < w else 0
            my = int(round((h - sh) / 2)) if sw >= w and sh < h else 0
            img[my:my + sh, mx:mx + sw] = color
        Image.fromarray(np.round(img * 255).astype(np.uint8), "RGB").save(sys.argv[11])
        return 0
    if sys.argv[1] == "splash":
        # The boot splash: the PNG over the background colour, at its own
        # size centred (whole pixels, rounded down), or with "fullsize" as
        # large as the window allows keeping its aspect, centred, filtered.
        w, h = int(sys.argv[2]), int(sys.argv[3])
        png, fullsize = sys.argv[4], sys.argv[5] == "fullsize"
        color = np.array([float(v) for v in sys.argv[6:9]])
        src = np.asarray(Image.open(png).convert("RGBA")).astype(float) / 255
        ih, iw = src.shape[:2]
        if fullsize:
            if w * ih > h * iw:
                rw, rh = iw * h / ih, float(h)
            else:
                rw, rh = float(w), ih * w / iw
            rx, ry = (w - rw) / 2, (h - rh) / 2
        else:
            rw, rh = float(iw), float(ih)
            rx, ry = np.floor((w - iw) / 2), np.floor((h - ih) / 2)
        img = np.zeros((h, w, 3))
        img[:] = color
        ys, xs = np.mgrid[0:h, 0:w] + 0.5
        inside = (xs >= rx) & (xs < rx + rw) & (ys >= ry) & (ys < ry + rh)
        u = (xs - rx) / rw * iw
        v = (ys - ry) / rh * ih

        class Tex:
            pass
        tex = Tex()
        tex.w, tex.h, tex.filter, tex.repeat, tex.data = iw, ih, fullsize, False, src
        texels = sample(tex, u, v, False)
        a = texels[..., 3:4]
        over = texels[..., :3] * a + img * (1 - a)
        img[inside] = over[inside]
        Image.fromarray(np.round(img * 255).astype(np.uint8), "RGB").save(sys.argv[9])
        return 0
    if sys.argv[1] == "identical":
        a = np.asarray(Image.open(sys.argv[2]).convert("RGB"))
        b = np.asarray(Image.open(sys.argv[3]).convert("RGB"))
        same = a.shape == b.shape and (a == b).all()
        print("identical" if same else "different")
        return 0 if same else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
