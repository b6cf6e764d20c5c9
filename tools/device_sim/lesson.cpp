// SPDX-License-Identifier: MIT
#include "lesson.h"

#include "glyphs.h"

#include <cmath>
#include <string>

namespace sim {

namespace {

// Draws seven fixed screens of a calculator session and returns them in playing order. Small
// helpers paint rectangles, outlines, title bars and key tabs, and the screen builders call them
// on a fresh blank screen, where later drawing covers earlier drawing, so the order of calls
// decides what stays visible. The graph, trace and table screens take their values from one curve
// function, and the graph and trace place them with the same two mappings from coordinates to
// pixels. Nothing is kept between calls; the levels below run from 0, white, to 3, black.
constexpr int White = 0, Light = 1, Dark = 2, Black = 3;

void fill(Screen &screen, int left, int top, int width, int height, int level)
{
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            screen.setLevel(x, y, level);
}

// The far edges sit at left + width - 1 and top + height - 1, so the outline lies inside the
// rectangle that fill would cover for the same arguments.
void frame(Screen &screen, int left, int top, int width, int height, int level)
{
    fill(screen, left, top, width, 1, level);
    fill(screen, left, top + height - 1, width, 1, level);
    fill(screen, left, top, 1, height, level);
    fill(screen, left + width - 1, top, 1, height, level);
}

void titleBar(Screen &screen, const std::string &title)
{
    // Nine rows hold a letter of seven with one black row above and one below.
    fill(screen, 0, 0, Width, 9, Black);
    DrawText(screen, title, 2, 1, 1, White);
}

// The function keys' labels along the bottom row, up to three letters on
// black tabs, six of them across.
void functionKeys(Screen &screen, const std::vector<std::string> &labels)
{
    int left = 0;
    for (const std::string &label : labels) {
        fill(screen, left, Height - 9, 21, 9, Black);
        // Half a letter is 3 pixels, so the label is centred on left + 11: three letters start at
        // left + 2. An empty label still gets its black tab and keeps its place.
        DrawText(screen, label, left + 11 - 3 * static_cast<int>(label.size()), Height - 8, 1, White);
        left += 22;
    }
}

Screen mainMenu()
{
    Screen screen = Screen::blank(2);
    titleBar(screen, "MAIN MENU");
    const char *names[] = {"RUN", "GRAPH", "TABLE", "STAT", "EQUA", "PRGM"};
    for (int i = 0; i < 6; ++i) {
        // Three tiles a row: i = 4 gives column 1, row 1, so left = 46 and top = 38.
        const int left = 3 + 43 * (i % 3), top = 12 + 26 * (i / 3);
        const bool chosen = i == 1;
        fill(screen, left, top, 40, 23, chosen ? Black : Light);
        frame(screen, left, top, 40, 23, chosen ? Black : Dark);
        const std::string name = names[i];
        DrawText(screen, name, left + 20 - 3 * static_cast<int>(name.size()), top + 8, 1, chosen ? White : Black);
    }
    return screen;
}

// The graph's function list with typed shown so far, the cursor after it.
Screen functionList(const std::string &typed)
{
    Screen screen = Screen::blank(2);
    titleBar(screen, "GRAPH FUNC :Y=");
    DrawText(screen, "Y1=" + typed + "#", 2, 13, 1, Black);
    DrawText(screen, "Y2=", 2, 23, 1, Dark);
    DrawText(screen, "Y3=", 2, 33, 1, Dark);
    functionKeys(screen, {"SEL", "DEL", "TYP", "", "", "DRW"});
    return screen;
}

// y = x^2 - 2x - 1 on x -3 to 5, y -4 to 7.
constexpr double XMin = -3, XMax = 5, YMin = -4, YMax = 7;

int columnOf(double x)
{
    // XMin lands on column 0 and XMax on Width - 1, hence Width - 1 steps and not Width.
    return static_cast<int>(std::lround((x - XMin) * (Width - 1) / (XMax - XMin)));
}

int rowOf(double y)
{
    // Rows count downwards, so YMax is row 0. A y above YMax gives a negative row.
    return static_cast<int>(std::lround((YMax - y) * (Height - 1) / (YMax - YMin)));
}

double curve(double x)
{
    // At both ends, x = -3 and x = 5, this is 14, which is above YMax.
    return x * x - 2 * x - 1;
}

// The axes, a light dot at every whole point, and the curve drawn up to column upTo.
Screen graph(int upTo)
{
    Screen screen = Screen::blank(2);
    for (int x = static_cast<int>(XMin); x <= static_cast<int>(XMax); ++x)
        for (int y = static_cast<int>(YMin); y <= static_cast<int>(YMax); ++y)
            screen.setLevel(columnOf(x), rowOf(y), Light);
    fill(screen, 0, rowOf(0), Width, 1, Dark);
    fill(screen, columnOf(0), 0, 1, Height, Dark);
    int previous = -1;
    for (int column = 0; column < upTo; ++column) {
        // The inverse of columnOf, so column 0 is XMin and column Width - 1 is XMax.
        const double x = XMin + column * (XMax - XMin) / (Width - 1);
        const int row = rowOf(curve(x));
        // A steep stretch is joined up, as the device draws it.
        const int from = previous < 0 ? row : previous;
        // The smaller row comes first because the curve falls and then rises. A negative previous
        // row, from the start or from a point above the screen, begins a new stroke at row.
        for (int y = std::min(from, row); y <= std::max(from, row); ++y)
            screen.setLevel(column, y, Black);
        previous = row;
    }
    return screen;
}

Screen trace()
{
    Screen screen = graph(Width);
    const int cx = columnOf(1), cy = rowOf(curve(1));
    for (int d = -3; d <= 3; ++d) {
        screen.setLevel(cx + d, cy, d == 0 ? White : Black);
        screen.setLevel(cx, cy + d, Black);
    }
    // Clears the strip after the graph is drawn, so that the curve and axes don't run through the
    // coordinates.
    fill(screen, 0, Height - 9, Width, 9, White);
    DrawText(screen, "X=1", 2, Height - 8, 1, Black);
    DrawText(screen, "Y=-2", 70, Height - 8, 1, Black);
    return screen;
}

Screen table()
{
    Screen screen = Screen::blank(2);
    titleBar(screen, "TABLE  Y1=X^2-2X-1");
    fill(screen, 0, 10, 61, 9, Light);
    DrawText(screen, "X", 26, 11, 1, Black);
    DrawText(screen, "Y1", 80, 11, 1, Black);
    frame(screen, 0, 10, Width, 45, Dark);
    fill(screen, 60, 10, 1, 45, Dark);
    for (int i = 0; i < 4; ++i) {
        const int x = i - 1;
        const std::string xs = std::to_string(x);
        // The rows for x = -1, 0, 1, 2 show 2, -1, -2, -1; whole x gives whole y, so the cast
        // loses nothing.
        const std::string ys = std::to_string(static_cast<int>(curve(x)));
        const int top = 21 + 8 * i;
        const bool chosen = x == 1;
        if (chosen)
            fill(screen, 1, top - 1, 59, 9, Black);
        // Right-aligned: the text ends at column 56 whatever its length, so "-1" starts at 44 and
        // "1" at 50.
        DrawText(screen, xs, 56 - 6 * static_cast<int>(xs.size()), top, 1, chosen ? White : Black);
        DrawText(screen, ys, 126 - 6 * static_cast<int>(ys.size()), top, 1, Black);
    }
    functionKeys(screen, {"FRM", "DEL", "ROW", "EDT", "", "GPH"});
    return screen;
}

} // namespace

std::vector<Screen> Lesson()
{
    // The simulator walks this list by index and starts again after the last, so it must not be
    // empty. Its usage text names seven lesson patterns and has to follow a change of length.
    return {mainMenu(), functionList("X^2-"), functionList("X^2-2X-1"), graph(Width / 2), graph(Width), trace(),
            table()};
}

} // namespace sim
