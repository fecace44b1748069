// The colour-blind friendly palette as readers with each kind of dichromacy, and a grey print,
// see it; and the light halo that keeps a printed rating mark readable on every colour.
//
// Colour vision deficiency: Machado, Oliveira and Fernandes (2009), "A Physiologically-based
// Model for Simulation of Color Vision Deficiency", IEEE Transactions on Visualization and
// Computer Graphics 15(6), 1291-1298; the matrices for protanopia, deuteranopia and tritanopia
// at severity 1.0 from the authors' published table, applied to linear RGB (sRGB decoded as
// IEC 61966-2-1 gives it) and clipped to 0..1.
// Lightness: CIE 1976 L* of the relative luminance Y (sRGB primaries, D65 white).
// Contrast: the WCAG 2.x contrast ratio (L1 + 0.05) / (L2 + 0.05) of relative luminances.
#include <gtest/gtest.h>
#include <cairo.h>
#include <math.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/moon/ratings.h"
#include "app/ui/moon_glyphs.h"
#include "app/ui/rating_colours.h"

namespace
{

struct Colour {
    double r, g, b; // sRGB, 0..1
};

typedef double Matrix[3][3];

const Matrix IDENTITY = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const Matrix PROTANOPIA = {{0.152286, 1.052583, -0.204868},
                           {0.114503, 0.786281, 0.099216},
                           {-0.003882, -0.048116, 1.051998}};
const Matrix DEUTERANOPIA = {{0.367322, 0.860646, -0.227968},
                             {0.280085, 0.672501, 0.047413},
                             {-0.011820, 0.042940, 0.968881}};
const Matrix TRITANOPIA = {{1.255528, -0.076749, -0.178779},
                           {-0.078411, 0.930809, 0.147602},
                           {0.004733, 0.691367, 0.303900}};

struct View {
    const char *name;
    const Matrix &matrix;
};
// Grey: the lightness of the colour itself, as a grey print that keeps luminance shows it.
const View VIEWS[] = {{"grey", IDENTITY},
                      {"protanopia", PROTANOPIA},
                      {"deuteranopia", DEUTERANOPIA},
                      {"tritanopia", TRITANOPIA}};

// Neighbouring steps differ at least this much in L* in every view. Cividis's lighter half
// spans about L* 50 to 91 (its darker half would bury the black day numbers), so nine steps are
// about 5 apart; tritanopia narrows the top step most, to 4.2.
const double MIN_STEP_L = 4.0;
// The whole scale, darkest to lightest, in every view.
const double MIN_SPAN_L = 35.0;
// WCAG 2.x, normal text: the black day numbers on every step.
const double MIN_TEXT_CONTRAST = 4.5;

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

double encoded(double c)
{
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

Colour of(const GdkColor &c)
{
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0};
}

Colour seen(const Colour &c, const Matrix &m)
{
    const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
    double out[3];
    for (int i = 0; i < 3; i++)
        out[i] = encoded(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2]);
    return {out[0], out[1], out[2]};
}

double luminance(const Colour &c)
{
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double lightness(const Colour &c)
{
    const double y = luminance(c);
    return y > 216.0 / 24389.0 ? 116.0 * cbrt(y) - 16.0 : 24389.0 / 27.0 * y;
}

double contrast(double y1, double y2)
{
    return (std::max(y1, y2) + 0.05) / (std::min(y1, y2) + 0.05);
}

// What is wrong with palette as a scale in view: empty when its L* grows by at least
// MIN_STEP_L from each step to the next and by MIN_SPAN_L in all.
std::string scale_problem(const GdkColor *palette, const View &view)
{
    std::ostringstream problem;
    double l[RATING_COLOUR_COUNT];
    for (int i = 0; i < RATING_COLOUR_COUNT; i++)
        l[i] = lightness(seen(of(palette[i]), view.matrix));
    for (int i = 1; i < RATING_COLOUR_COUNT; i++)
        if (l[i] - l[i - 1] < MIN_STEP_L)
            problem << view.name << ": step " << i - 1 << " L* " << l[i - 1] << ", step " << i
                    << " L* " << l[i] << "; ";
    if (l[RATING_COLOUR_COUNT - 1] - l[0] < MIN_SPAN_L)
        problem << view.name << ": span " << l[RATING_COLOUR_COUNT - 1] - l[0] << "; ";
    return problem.str();
}

TEST(ColourBlindPalette, StepsGrowLighterOneWayInGreyAndUnderEveryDichromacy)
{
    for (const View &view : VIEWS)
        EXPECT_EQ(scale_problem(rating_palette(true), view), "") << view.name;
}

TEST(ColourBlindPalette, BlackDayNumbersKeepTheirContrastOnEveryStep)
{
    for (int i = 0; i < RATING_COLOUR_COUNT; i++)
        EXPECT_GE(contrast(luminance(of(colour_blind_rating_colours[i])), 0.0), MIN_TEXT_CONTRAST)
            << "step " << i;
}

// The usual colours stay as they are, and the check above tells them apart from a fit scale:
// in grey yellow (neutral) is the lightest, and deuteranopia all but merges unsuccessful
// (#FFC800) with favourable (#78FF00).
TEST(ColourBlindPalette, TheUsualColoursStayAndFailTheCheck)
{
    const unsigned usual[RATING_COLOUR_COUNT][3] = {
        {0xFF, 0x00, 0x00}, {0xFF, 0x6E, 0x00}, {0xFF, 0x96, 0x00},
        {0xFF, 0xC8, 0x00}, {0xFF, 0xFF, 0x00}, {0xE1, 0xFF, 0x00},
        {0xB4, 0xFF, 0x00}, {0x78, 0xFF, 0x00}, {0x00, 0xFF, 0x00}};
    const GdkColor *palette = rating_palette(false);
    for (int i = 0; i < RATING_COLOUR_COUNT; i++) {
        EXPECT_EQ(palette[i].red, usual[i][0] * 0x101) << i;
        EXPECT_EQ(palette[i].green, usual[i][1] * 0x101) << i;
        EXPECT_EQ(palette[i].blue, usual[i][2] * 0x101) << i;
    }
    for (const View &view : VIEWS)
        EXPECT_NE(scale_problem(palette, view), "") << view.name;
    const Colour unsuccessful = seen(of(palette[3]), DEUTERANOPIA);
    const Colour favourable = seen(of(palette[7]), DEUTERANOPIA);
    EXPECT_LT(fabs(lightness(unsuccessful) - lightness(favourable)), MIN_STEP_L);
}

// A rating mark drawn on a cell of colour at size (page units), magnified scale times; the
// image and what it shows.
struct RenderedMark {
    std::vector<double> y;       // each pixel's relative luminance as the eye sees it
    std::vector<double> printed; // as a grey printer makes it: the luma of the encoded values
    int w = 0, h = 0;
};

RenderedMark render_mark(const GdkColor &colour, int cls, double size, int scale, bool halo)
{
    RenderedMark out;
    const double margin = size;
    out.w = out.h = (int)ceil((3.0 * size + 3.0 * margin) * scale);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out.w, out.h);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    if (halo)
        draw_rating_mark_on_halo(cr, cls, margin, margin, size);
    else
        draw_rating_mark(cr, cls, margin, margin, size);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) {
            const uint32_t p = *(const uint32_t *)(data + y * stride + 4 * x);
            const Colour c = {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0,
                              (p & 0xFF) / 255.0};
            out.y.push_back(luminance(c));
            out.printed.push_back(linear(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
        }
    cairo_surface_destroy(surface);
    return out;
}

// The lowest contrast, as eye and grey printer see it, between the mark's ink (its darkest
// pixel) and the pixels around it: those from 1.5 pixels (past the ink's smoothed edge) to
// reach pixels away from an inky pixel, one darker than every cell colour (Y 0.18 and up) and
// every blend of the ink with white that is mostly white.
double ring_contrast(const RenderedMark &m, double reach)
{
    std::vector<char> inky(m.y.size()), near(m.y.size()), touching(m.y.size());
    double ink = 1.0;
    for (size_t i = 0; i < m.y.size(); i++) {
        inky[i] = m.y[i] < 0.1;
        ink = std::min(ink, m.y[i]);
    }
    const int r = (int)ceil(reach);
    for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++) {
            if (!inky[y * m.w + x])
                continue;
            for (int dy = -r; dy <= r; dy++)
                for (int dx = -r; dx <= r; dx++) {
                    const int px = x + dx, py = y + dy;
                    const double d = hypot(dx, dy);
                    if (px < 0 || py < 0 || px >= m.w || py >= m.h || d > reach)
                        continue;
                    near[py * m.w + px] = 1;
                    if (d <= 1.5)
                        touching[py * m.w + px] = 1;
                }
        }
    double lowest = 1e9;
    for (size_t i = 0; i < m.y.size(); i++)
        if (near[i] && !touching[i] && !inky[i])
            lowest = std::min({lowest, contrast(m.y[i], ink), contrast(m.printed[i], ink)});
    return lowest;
}

// On paper every mark meets a light halo: at least 4.5:1 (WCAG 2.x) between its ink and the
// ring just around it, on each colour of both palettes, seen in colour and printed in grey;
// without the halo, the red of the usual colours printed in grey, and the darkest colour-blind
// step, fall short of it.
TEST(PrintedRatingMarks, StandOnAHaloThatKeepsTheirContrastOnEveryColour)
{
    const int scale = 8;
    for (bool colour_blind : {false, true}) {
        const GdkColor *palette = rating_palette(colour_blind);
        for (int i = 0; i < RATING_COLOUR_COUNT; i++)
            for (int cls = 0; cls < RATING_CLASS_COUNT; cls++)
                for (double size : {3.0, 6.0}) {
                    const double reach = rating_mark_halo(size) * scale - 1.0;
                    const RenderedMark mark = render_mark(palette[i], cls, size, scale, true);
                    EXPECT_GE(ring_contrast(mark, reach), 4.5)
                        << (colour_blind ? "colour-blind" : "usual") << " step " << i << ", class "
                        << cls << ", size " << size;
                }
    }
    const double reach = rating_mark_halo(6.0) * scale - 1.0;
    EXPECT_LT(
        ring_contrast(render_mark(rating_colours[0], RATING_MOST_UNSUCCESSFUL, 6.0, scale, false),
                      reach),
        4.5);
    EXPECT_LT(ring_contrast(render_mark(colour_blind_rating_colours[0], RATING_MOST_UNSUCCESSFUL,
                                        6.0, scale, false),
                            reach),
              4.5);
}

} // namespace
