// SPDX-License-Identifier: MIT
// Prints the X server's current cursor as "NAME WIDTHxHEIGHT HASH", so that a
// test can tell one cursor from another (the name is empty for a cursor made
// from a bitmap).
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("cursor_probe: cannot open the display\n", stderr);
        return 1;
    }
    XFixesCursorImage *cursor = XFixesGetCursorImage(display);
    if (!cursor) {
        std::fputs("cursor_probe: no cursor image\n", stderr);
        return 1;
    }
    unsigned long hash = 0;
    for (int i = 0; i < cursor->width * cursor->height; ++i)
        hash = hash * 31 + cursor->pixels[i];
    std::printf("%s %dx%d %lx\n", cursor->name ? cursor->name : "", cursor->width, cursor->height, hash);
    XFree(cursor);
    XCloseDisplay(display);
    return 0;
}
