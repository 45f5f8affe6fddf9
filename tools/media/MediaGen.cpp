// Generates the delivered pictures and sounds and the built-in default background.
//   media_gen bg <file.jpg>             1920 x 1080 stage background
//   media_gen welcome <file.jpg>        1920 x 1080 welcome screen
//   media_gen next <file.png>           49 x 49 arrow of the next control, transparent ground
//   media_gen tick <file.wav>           about 0.1 s tick of the countdown
//   media_gen end <file.wav>            about 1 s end signal of the countdown
//   media_gen default-background <dir>  the 1024 x 768 default background as a byte array:
//                                       DefaultBackground.cpp and .h in <dir>
// Everything is computed, no input files, no fonts; the output is the same at every build.

#include "tools/media/Encoders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Color {
    double r, g, b;
};

// Per-channel linear interpolation: t 0 gives a and 1 gives b.
Color Mix(Color a, Color b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Hermite step: 0 at or below e0, 1 at or above e1, flat at both ends; e1 must differ from e0. At
// t 0.25 it gives 0.0625 * 2.5 = 0.15625.
double SmoothStep(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Coverage of a shape edge at signed distance d (negative inside), one pixel of antialiasing.
double Coverage(double d) {
    // d 0, an edge through the pixel centre, gives half coverage; d -0.5 gives full and d 0.5
    // none.
    return Clamp01(0.5 - d);
}

// A deterministic generator, so every build makes the same files.
struct Random {
    std::uint32_t state;
    // The top 24 bits of the state over 2^24, so results lie in [0, 1) and 1 is never reached.
    double Next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    }
};

// Colours are doubles in row-major order and stay unclamped until ToRgb, so light added by Add can
// go above 1.
struct Canvas {
    int width, height;
    std::vector<Color> px;
    Canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * h, Color{0, 0, 0}) {}
    // No bounds check; callers keep x and y on the canvas.
    Color& At(int x, int y) { return px[std::size_t(y) * width + x]; }
    void Blend(int x, int y, Color c, double alpha) {
        // Pixels off the canvas and zero or negative alpha are skipped, so shapes may cross the
        // edges.
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
        Color& p = At(x, y);
        p = Mix(p, c, Clamp01(alpha));
    }
    // No bounds check and no clamp; values above 1 are cut only in ToRgb.
    void Add(int x, int y, Color c, double amount) {
        Color& p = At(x, y);
        p.r += c.r * amount;
        p.g += c.g * amount;
        p.b += c.b * amount;
    }
    // A soft disc: full inside radius r, fading over soft pixels.
    void Disc(double cx, double cy, double r, double soft, Color c, double alpha) {
        // The box reaches one pixel past the soft edge; the loops clamp it to the canvas.
        const int x0 = int(std::floor(cx - r - soft - 1)), x1 = int(std::ceil(cx + r + soft + 1));
        const int y0 = int(std::floor(cy - r - soft - 1)), y1 = int(std::ceil(cy + r + soft + 1));
        for (int y = std::max(0, y0); y <= std::min(height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r;
                // With soft, alpha falls from 1 at half a pixel inside the radius to 0 at soft
                // pixels outside; without, Coverage gives one pixel of antialiasing.
                const double a = soft > 0 ? 1 - SmoothStep(-0.5, soft, d) : Coverage(d);
                Blend(x, y, c, a * alpha);
            }
    }
    // Channels are clamped to 0..1 and rounded, so 0.5 becomes lround(127.5) = 128.
    RgbImage ToRgb() const {
        RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
        for (std::size_t i = 0; i < px.size(); ++i) {
            out.pixels[i * 3 + 0] = std::uint8_t(std::lround(Clamp01(px[i].r) * 255));
            out.pixels[i * 3 + 1] = std::uint8_t(std::lround(Clamp01(px[i].g) * 255));
            out.pixels[i * 3 + 2] = std::uint8_t(std::lround(Clamp01(px[i].b) * 255));
        }
        return out;
    }
};

struct Point {
    double x, y;
};

// Projects p onto the line, clamps the parameter to the segment and measures to that point; a
// zero-length segment measures to a. With p (0,1), a (0,0), b (2,0): t is 0 and the distance 1.
double SegmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = Clamp01(t);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Even-odd rule: each edge that straddles p's row and crosses it to the right of p flips the
// result. The straddle test comes first, so the division never meets equal y values.
bool InsidePolygon(Point p, const std::vector<Point>& poly) {
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            inside = !inside;
    }
    return inside;
}

// ---- the stage ----------------------------------------------------------------------------

struct StagePalette {
    Color top, middle, floorFar, floorNear, curtain, beam, sparkle;
};

// A stage: a draped backdrop under a dark sky, three light beams falling on a floor, a few
// sparkles. The middle stays dark enough for white and yellow text.
Canvas Stage(int w, int h, const StagePalette& pal, std::uint32_t seed) {
    Canvas c(w, h);
    // The floor starts at 78% of the height, 842.4 at 1080.
    const double floorY = h * 0.78;
    for (int y = 0; y < h; ++y) {
        const double v = double(y) / h;
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w;
            Color col;
            if (y < floorY) {
                // t runs 0..1 over the backdrop: top to middle colour in its upper half, middle to
                // curtain colour in the lower.
                const double t = y / floorY;
                col = t < 0.5 ? Mix(pal.top, pal.middle, t / 0.5)
                              : Mix(pal.middle, pal.curtain, (t - 0.5) / 0.5);
                // Folds of the backdrop, strongest near the floor.
                const double fold = 0.5 + 0.5 * std::sin(u * kPi * 34 + std::sin(u * 7) * 1.5);
                const double depth = SmoothStep(0.15, 0.9, t);
                // The darker colour is 55% of col, and the weight stays under 0.8, so a fold
                // trough is at most 36% darker.
                col = Mix(col, Mix(col, Color{0, 0, 0}, 0.45), (1 - fold) * depth * 0.8);
            } else {
                const double t = (y - floorY) / (h - floorY);
                col = Mix(pal.floorFar, pal.floorNear, t);
                // Boards of the floor, converging to the centre.
                const double board = std::fabs(std::sin(((u - 0.5) / (0.6 + t)) * kPi * 18));
                col = Mix(col, Mix(col, Color{0, 0, 0}, 0.35), SmoothStep(0.9, 1.0, board));
            }
            // Vignette.
            const double dx = u - 0.5, dy = v - 0.45;
            // Distance from a point just above the centre, weighted per axis; darkening starts at
            // 0.35 and reaches 70% at 0.95.
            const double vig = SmoothStep(0.35, 0.95, std::sqrt(dx * dx * 1.2 + dy * dy * 1.6));
            c.At(x, y) = Mix(col, Color{0, 0, 0}, vig * 0.7);
        }
    }
    // Light beams from above, each a soft cone ending in a pool of light on the floor.
    const double sources[3] = {0.18, 0.5, 0.82};
    const double targets[3] = {0.3, 0.5, 0.7};
    for (int i = 0; i < 3; ++i) {
        // The source sits above the top edge, the target 8% of the height below the floor line.
        const Point src{sources[i] * w, -0.08 * h};
        const Point dst{targets[i] * w, floorY + 0.08 * h};
        const double len = std::hypot(dst.x - src.x, dst.y - src.y);
        const double ax = (dst.x - src.x) / len, ay = (dst.y - src.y) / len;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double px = x - src.x, py = y - src.y;
                // along is the distance from the source along the beam axis and across the
                // distance from that axis; pixels behind the source get no light.
                const double along = px * ax + py * ay;
                if (along <= 0) continue;
                const double across = std::fabs(-px * ay + py * ax);
                // The cone widens from 10 px by 0.13 px per pixel of travel; light is Gaussian
                // across it and falls from 0.2 at the source to 0.1 at the target.
                const double halfWidth = 10 + along * 0.13;
                const double k = across / halfWidth;
                double light = std::exp(-k * k * 2.2) * (0.10 + 0.10 * (1 - along / len));
                // Below the target the light dies off over 5% of the height.
                if (y > dst.y) light *= std::exp(-(y - dst.y) / (h * 0.05));
                c.Add(x, y, pal.beam, light);
            }
        // The pool.
        const double rx = w * 0.11, ry = h * 0.045;
        // An elliptical glow summed over twice its radii; it starts at 0.77 of the height, so only
        // the x range and the bottom need clamping.
        for (int y = int(dst.y - ry * 2); y < std::min(h, int(dst.y + ry * 2)); ++y)
            for (int x = std::max(0, int(dst.x - rx * 2)); x < std::min(w, int(dst.x + rx * 2));
                 ++x) {
                const double ex = (x - dst.x) / rx, ey = (y - dst.y) / ry;
                c.Add(x, y, pal.beam, 0.35 * std::exp(-(ex * ex + ey * ey) * 1.5));
            }
    }
    // Sparkles in the upper sky.
    Random rnd{seed};
    // The seed comes from the caller, so the sparkles land in the same places at every build.
    for (int i = 0; i < 90; ++i) {
        const double x = rnd.Next() * w, y = rnd.Next() * h * 0.4;
        // Only the random part of the radius scales with width against 1920, so the 1024 default
        // gets smaller sparkles.
        const double r = 0.6 + rnd.Next() * 2.2 * (w / 1920.0);
        const double a = 0.35 + rnd.Next() * 0.6;
        // The soft edge is 2.5 times the radius.
        c.Disc(x, y, r, r * 2.5, pal.sparkle, a);
    }
    return c;
}

// Fields in order: top, middle, floorFar, floorNear, curtain, beam, sparkle.
const StagePalette kDeliveredStage{{0.03, 0.03, 0.12}, {0.16, 0.05, 0.24}, {0.18, 0.08, 0.10},
                                   {0.36, 0.18, 0.14}, {0.42, 0.05, 0.12}, {1.00, 0.90, 0.70},
                                   {1.00, 0.88, 0.55}};
const StagePalette kDefaultStage{{0.02, 0.04, 0.10}, {0.05, 0.14, 0.30}, {0.08, 0.10, 0.16},
                                 {0.20, 0.22, 0.30}, {0.08, 0.22, 0.42}, {0.75, 0.88, 1.00},
                                 {0.85, 0.93, 1.00}};

// ---- the welcome picture ------------------------------------------------------------------

using Stroke = std::vector<Point>;

// steps + 1 points on an ellipse, angles in degrees counterclockwise on screen since y is
// subtracted. The points are returned as one stroke. The C's 42..318 leaves its gap around 0
// degrees, on the right.
std::vector<Stroke> Arc(double cx, double cy, double rx, double ry, double from, double to,
                        int steps) {
    Stroke s;
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * kPi / 180;
        s.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return {s};
}

// Letters on a 4 x 6 grid (y downward), drawn as strokes.
std::vector<Stroke> Letter(char ch) {
    // Other characters give no strokes.
    switch (ch) {
    case 'W':
        return {{{0, 0}, {1, 6}, {2, 2}, {3, 6}, {4, 0}}};
    case 'E':
        return {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3.2, 3}}};
    case 'L':
        return {{{0, 0}, {0, 6}, {3.8, 6}}};
    case 'C':
        return Arc(2.3, 3, 2.3, 3, 42, 318, 40);
    case 'O':
        return Arc(2, 3, 2, 3, 0, 360, 56);
    case 'M':
        return {{{0, 6}, {0, 0}, {2, 4}, {4, 0}, {4, 6}}};
    default:
        return {};
    }
}

Canvas Welcome(int w, int h) {
    Canvas c(w, h);
    // A warm glow from the centre.
    const Color edge{0.22, 0.02, 0.06}, mid{0.62, 0.10, 0.10}, glow{0.98, 0.55, 0.18};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w * 0.5) / w, dy = (y - h * 0.45) / h;
            // Scaled distance from the centre: glow to mid up to 0.45, mid to edge up to 1.2.
            const double r = std::sqrt(dx * dx + dy * dy * 0.8) * 2.2;
            Color col = r < 0.45 ? Mix(glow, mid, SmoothStep(0.0, 0.45, r))
                                 : Mix(mid, edge, SmoothStep(0.45, 1.2, r));
            // Soft rays turning around the centre.
            const double ang = std::atan2(dy, dx);
            // Sixteen bright lobes around the centre, up to 18% toward the glow and gone by r 1.1.
            const double ray = 0.5 + 0.5 * std::cos(ang * 16);
            col = Mix(col, Mix(col, glow, 0.5), ray * 0.18 * (1 - SmoothStep(0.1, 1.1, r)));
            c.At(x, y) = col;
        }
    // Confetti: small tilted pieces in festive colours.
    const Color confetti[] = {{1.0, 0.84, 0.2}, {0.3, 0.8, 1.0},  {0.5, 1.0, 0.5},
                              {1.0, 0.5, 0.8},  {1.0, 1.0, 0.95}, {0.9, 0.3, 0.3}};
    // A fixed seed, so the confetti is the same at every build.
    Random rnd{20240601u};
    for (int i = 0; i < 420; ++i) {
        // A piece whose centre falls in the middle band is skipped; one centred just outside it
        // may still reach a few pixels in.
        const double cx = rnd.Next() * w, cy = rnd.Next() * h;
        // Keep the middle, where the words stand, clear.
        if (std::fabs(cy - h * 0.45) < h * 0.2 && std::fabs(cx - w * 0.5) < w * 0.4) continue;
        const Color col = confetti[int(rnd.Next() * 6) % 6];
        const double angle = rnd.Next() * kPi, len = 8 + rnd.Next() * 14, wid = 3 + rnd.Next() * 4;
        const double ca = std::cos(angle), sa = std::sin(angle);
        // About 35% are discs of radius wid; the rest are len by wid rectangles turned by angle.
        const bool round = rnd.Next() < 0.35;
        const int reach = int(len + 2);
        for (int y = int(cy) - reach; y <= int(cy) + reach; ++y)
            for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const double px = x + 0.5 - cx, py = y + 0.5 - cy;
                double d;
                if (round) {
                    d = std::hypot(px, py) - wid;
                } else {
                    const double u = std::fabs(px * ca + py * sa) - len / 2;
                    const double v = std::fabs(-px * sa + py * ca) - wid / 2;
                    // The larger of the two axis distances outlines the rectangle.
                    d = std::max(u, v);
                }
                c.Blend(x, y, col, Coverage(d) * 0.9);
            }
    }
    // "WELCOME" in thick strokes: a shadow, a dark rim, then a golden face.
    const std::string word = "WELCOME";
    // One unit is 36.72 px at 1080; seven letters 6.2 units apart span 6 * 6.2 + 4 = 41.2 units,
    // about 1513 px, centred.
    const double unit = h * 0.034; // one grid step
    const double advance = unit * 6.2;
    const double thick = unit * 0.95;
    const double textW = advance * (word.size() - 1) + unit * 4;
    const double originX = (w - textW) / 2, originY = h * 0.45 - unit * 3;
    // Each stroke becomes straight pixel segments between consecutive points.
    std::vector<std::pair<Point, Point>> segments;
    for (std::size_t i = 0; i < word.size(); ++i)
        for (const Stroke& s : Letter(word[i]))
            for (std::size_t k = 1; k < s.size(); ++k)
                segments.push_back(
                    {{originX + advance * i + s[k - 1].x * unit, originY + s[k - 1].y * unit},
                     {originX + advance * i + s[k].x * unit, originY + s[k].y * unit}});
    // The distance field covers only the word's box, grown by the widest effect: stroke, rim,
    // shadow and 4 px.
    const double shadow = unit * 0.35, rim = unit * 0.22, margin = thick + rim + shadow + 4;
    const int bx0 = std::max(0, int(originX - margin)),
              bx1 = std::min(w, int(originX + textW + margin));
    const int by0 = std::max(0, int(originY - margin)),
              by1 = std::min(h, int(originY + unit * 6 + margin));
    const int bw = bx1 - bx0, bh = by1 - by0;
    std::vector<double> dist(std::size_t(bw) * bh);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const Point p{bx0 + x + 0.5, by0 + y + 0.5};
            double best = 1e9;
            for (const auto& seg : segments)
                best = std::min(best, SegmentDistance(p, seg.first, seg.second));
            // Distance to the nearest of all segments, less half the stroke width, so it is
            // negative inside.
            dist[std::size_t(y) * bw + x] = best - thick / 2;
        }
    // Outside the box counts as far away, so shifted lookups draw nothing there.
    auto distAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= bw || y >= bh) return 1e9;
        return dist[std::size_t(y) * bw + x];
    };
    // The shadow offset is cut to whole pixels, 12 at 1080.
    const int so = int(shadow);
    const Color rimColor{0.35, 0.08, 0.02}, faceTop{1.0, 0.97, 0.75}, faceBottom{1.0, 0.72, 0.12};
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const int X = bx0 + x, Y = by0 + y;
            // The shadow is the field shifted down-right, blurred by the wide step and at most 55%
            // dark.
            c.Blend(X, Y, Color{0.05, 0, 0},
                    (1 - SmoothStep(-2, 6, distAt(x - so, y - so))) * 0.55);
            const double d = distAt(x, y);
            // The rim is the stroke grown by rim; the face drawn over it leaves only an outline,
            // shaded top to bottom over six units.
            c.Blend(X, Y, rimColor, Coverage(d - rim));
            const double t = Clamp01((Y - originY) / (unit * 6));
            c.Blend(X, Y, Mix(faceTop, faceBottom, t), Coverage(d));
        }
    // A line of diamonds under the word.
    const double lineY = originY + unit * 6 + unit * 2.2;
    for (int i = -6; i <= 6; ++i) {
        const double cx = w / 2.0 + i * unit * 2.4, size = (i == 0 ? 1.0 : 0.55) * unit;
        for (int y = int(lineY - size - 2); y <= int(lineY + size + 2); ++y)
            for (int x = int(cx - size - 2); x <= int(cx + size + 2); ++x) {
                const double d =
                    (std::fabs(x + 0.5 - cx) + std::fabs(y + 0.5 - lineY) - size) / std::sqrt(2.0);
                c.Blend(x, y, Color{1.0, 0.85, 0.3}, Coverage(d));
            }
    }
    return c;
}

// ---- the next control's arrow -------------------------------------------------------------

RgbaImage NextArrow() {
    // Each of the 49 x 49 pixels averages 8 x 8 = 64 samples.
    constexpr int kSize = 49, kSub = 8;
    const std::vector<Point> arrow = {{5, 17},  {24, 17}, {24, 6}, {44, 24.5},
                                      {24, 43}, {24, 32}, {5, 32}};
    const double rim = 2.6;
    const Color top{1.0, 0.86, 0.30}, bottom{0.96, 0.50, 0.08}, rimColor{0.25, 0.10, 0.0};
    RgbaImage img{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4)};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double r = 0, g = 0, b = 0, a = 0; // premultiplied sums
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const Point p{x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub};
                    Color col;
                    double alpha;
                    // Inside, a gradient over the arrow's height 6..43, lightened within 2.5 px of
                    // the edge; outside, a rim within 2.6 px at 85% alpha.
                    if (InsidePolygon(p, arrow)) {
                        double edge = 1e9;
                        for (std::size_t i = 0, j = arrow.size() - 1; i < arrow.size(); j = i++)
                            edge = std::min(edge, SegmentDistance(p, arrow[j], arrow[i]));
                        // A light bevel along the inner edge.
                        col = Mix(top, bottom, Clamp01((p.y - 6) / 37));
                        col = Mix(Color{1, 1, 0.9}, col, SmoothStep(0.0, 2.5, edge));
                        alpha = 1;
                    } else {
                        double d = 1e9;
                        for (std::size_t i = 0, j = arrow.size() - 1; i < arrow.size(); j = i++)
                            d = std::min(d, SegmentDistance(p, arrow[j], arrow[i]));
                        // Samples beyond the rim add nothing, leaving transparency.
                        if (d >= rim) continue;
                        col = rimColor;
                        alpha = 0.85;
                    }
                    r += col.r * alpha;
                    g += col.g * alpha;
                    b += col.b * alpha;
                    a += alpha;
                }
            std::uint8_t* out = &img.pixels[(std::size_t(y) * kSize + x) * 4];
            const double n = kSub * kSub;
            // Dividing by the alpha sum gives straight colour; pixels with no coverage keep colour
            // 0. Alpha is the covered share: 32 of 64 samples at alpha 1 give 128.
            if (a > 0) {
                out[0] = std::uint8_t(std::lround(Clamp01(r / a) * 255));
                out[1] = std::uint8_t(std::lround(Clamp01(g / a) * 255));
                out[2] = std::uint8_t(std::lround(Clamp01(b / a) * 255));
            }
            out[3] = std::uint8_t(std::lround(Clamp01(a / n) * 255));
        }
    return img;
}

// ---- sounds -------------------------------------------------------------------------------

constexpr int kRate = 44100;

// Values are clamped to ±1 and scaled by 32767, so the lowest output is -32767, never -32768.
std::vector<std::int16_t> ToPcm(const std::vector<double>& wave) {
    std::vector<std::int16_t> out(wave.size());
    for (std::size_t i = 0; i < wave.size(); ++i)
        out[i] = std::int16_t(std::lround(std::clamp(wave[i], -1.0, 1.0) * 32767));
    return out;
}

// A short wooden tick: a high tone with a quick attack and a fast decay.
std::vector<std::int16_t> Tick() {
    // 4410 samples.
    std::vector<double> wave(std::size_t(kRate * 0.1));
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double t = double(i) / kRate;
        // A 2 ms linear attack, then decay with a 22 ms time constant: about 1% left at 0.1 s.
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.022);
        // Partials at 1250, 2500 and 3750 Hz; their weights add to 0.93, under full scale.
        wave[i] = env * (0.65 * std::sin(2 * kPi * 1250 * t) + 0.2 * std::sin(2 * kPi * 2500 * t) +
                         0.08 * std::sin(2 * kPi * 3750 * t));
    }
    return ToPcm(wave);
}

// The end signal: a two-note chime, high then low, ringing out within a second.
std::vector<std::int16_t> EndSignal() {
    // 44100 samples, one second.
    std::vector<double> wave(std::size_t(kRate * 1.0));
    struct Note {
        double start, freq;
    };
    // The second note starts at 0.32 s while the first still rings.
    const Note notes[] = {{0.0, 880.0}, {0.32, 659.25}};
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (const Note& n : notes) {
            const double u = t - n.start;
            if (u < 0) continue;
            // A 4 ms attack and 0.28 s decay; the upper partials die faster, and the third sits at
            // 3.01 times the note. Sums above full scale are clamped by ToPcm.
            const double env = std::min(1.0, u / 0.004) * std::exp(-u / 0.28);
            v += env * (0.5 * std::sin(2 * kPi * n.freq * u) +
                        0.22 * std::sin(2 * kPi * n.freq * 2 * u) * std::exp(-u / 0.12) +
                        0.1 * std::sin(2 * kPi * n.freq * 3.01 * u) * std::exp(-u / 0.06));
        }
        // Fade to silence over the last 40 ms, so the sound ends without a click.
        v *= std::min(1.0, (1.0 - t) / 0.04);
        wave[i] = v * 0.9;
    }
    return ToPcm(wave);
}

// The source and its header, both in the folder given: the program links them as its own library.
void WriteDefaultBackground(const std::string& dir, const std::vector<std::uint8_t>& bytes) {
    // The same text as DefaultBackground.h.
    const std::string header =
        "#pragma once\n"
        "// Generated at build time by media_gen: the main window's built-in background picture, a\n"
        "// baseline JFIF JPEG of 1024 x 768.\n\n"
        "#include <cstddef>\n\n"
        "const unsigned char* DefaultBackgroundJpeg();\n"
        "std::size_t DefaultBackgroundJpegSize();\n";
    WriteFile(dir + "/DefaultBackground.h", std::vector<std::uint8_t>(header.begin(), header.end()));
    std::string out = "// Generated at build time by media_gen: the default background picture.\n"
                      "#include \"DefaultBackground.h\"\n\n"
                      "namespace {\nconst unsigned char kJpeg[] = {\n";
    // Room for "255," and the terminating NUL.
    char buf[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%u,", unsigned(bytes[i]));
        out += buf;
        // 24 values a line: a newline follows indices 23, 47 and so on.
        if (i % 24 == 23) out += '\n';
    }
    // The trailing comma before the brace is allowed in an initializer list.
    out += "\n};\n} // namespace\n\n"
           "const unsigned char* DefaultBackgroundJpeg() { return kJpeg; }\n"
           "std::size_t DefaultBackgroundJpegSize() { return sizeof kJpeg; }\n";
    WriteFile(dir + "/DefaultBackground.cpp", std::vector<std::uint8_t>(out.begin(), out.end()));
}

} // namespace

int main(int argc, char** argv) {
    // Exactly a kind and a path: usage errors exit 2 and encoding or writing errors exit 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: media_gen bg|welcome|next|tick|end FILE | default-background DIR\n");
        return 2;
    }
    const std::string kind = argv[1], path = argv[2];
    try {
        // Fixed seeds 7 and 11 and JPEG qualities 90 and 85 keep every build's output the same.
        if (kind == "bg")
            WriteFile(path, EncodeJpeg(Stage(1920, 1080, kDeliveredStage, 7u).ToRgb(), 90));
        else if (kind == "welcome")
            WriteFile(path, EncodeJpeg(Welcome(1920, 1080).ToRgb(), 90));
        else if (kind == "next")
            WriteFile(path, EncodePng(NextArrow()));
        else if (kind == "tick")
            WriteFile(path, EncodeWav(Tick(), kRate));
        else if (kind == "end")
            WriteFile(path, EncodeWav(EndSignal(), kRate));
        else if (kind == "default-background")
            WriteDefaultBackground(path,
                                   EncodeJpeg(Stage(1024, 768, kDefaultStage, 11u).ToRgb(), 85));
        else {
            std::fprintf(stderr, "media_gen: unknown kind %s\n", kind.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "media_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
