/* Reads a rectangle of a window's pixels from the X server and prints one line:
 *   hash=<FNV-1a of the RGB bytes, hex> cells=<C>x<R> <mean of cell 1> <mean of cell 2> ...
 * The rectangle is cut into C columns by R rows of cells (8 by 6 unless given);
 * each cell's mean is the mean of its red, green and blue values (0..255), row
 * by row. A test tells two pictures apart by their cells: a few pixels drawn
 * slightly differently move no cell's mean, another picture moves many.
 *
 *   kx_window_probe WINDOW X Y WIDTH HEIGHT [COLUMNS ROWS]   (WINDOW decimal or 0x-hex)
 * Exit status: 0 done, 1 bad arguments, 2 no display or no image.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { max_cells_per_side = 64 };

/* An X error (a window that is gone, a rectangle outside it) makes XGetImage
 * return nothing instead of ending the program through Xlib's default handler. */
static int x_error_code = 0;

static int note_x_error (Display* display, XErrorEvent* event)
{
    (void) display;
    x_error_code = event->error_code;
    return 0;
}

static int parse (const char* text, unsigned long* value)
{
    char* end = NULL;
    *value = strtoul (text, &end, 0);
    return end != text && *end == '\0';
}

/* The position of a channel's lowest bit in a mask such as 0xff0000. */
static int shift_of (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int main (int argc, char** argv)
{
    unsigned long window, x, y, width, height, columns = 8, rows = 6;
    int ok = (argc == 6 || argc == 8) && parse (argv[1], &window) && parse (argv[2], &x) && parse (argv[3], &y)
             && parse (argv[4], &width) && parse (argv[5], &height) && width > 0 && height > 0;
    if (ok && argc == 8)
        ok = parse (argv[6], &columns) && parse (argv[7], &rows);
    if (! ok || columns == 0 || rows == 0 || columns > max_cells_per_side || rows > max_cells_per_side
        || columns > width || rows > height)
    {
        fprintf (stderr, "usage: %s WINDOW X Y WIDTH HEIGHT [COLUMNS ROWS]  (1 to %d cells a side, at most one per pixel)\n",
                 argv[0], max_cells_per_side);
        return 1;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "no X display\n");
        return 2;
    }

    XSetErrorHandler (note_x_error);
    XImage* image = XGetImage (display, (Window) window, (int) x, (int) y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == NULL)
    {
        fprintf (stderr, "no image of window 0x%lx at %lu,%lu %lux%lu (X error %d)\n", window, x, y, width, height,
                 x_error_code);
        XCloseDisplay (display);
        return 2;
    }

    const int shifts[3] = { shift_of (image->red_mask), shift_of (image->green_mask), shift_of (image->blue_mask) };
    const unsigned long masks[3] = { image->red_mask, image->green_mask, image->blue_mask };
    static double sums[max_cells_per_side * max_cells_per_side];
    static unsigned long counts[max_cells_per_side * max_cells_per_side];
    uint64_t hash = 1469598103934665603ull;
    for (unsigned long row = 0; row < height; ++row)
        for (unsigned long column = 0; column < width; ++column)
        {
            const unsigned long pixel = XGetPixel (image, (int) column, (int) row);
            const unsigned long cell = (row * rows / height) * columns + column * columns / width;
            for (int c = 0; c < 3; ++c)
            {
                const unsigned char value = (unsigned char) ((pixel & masks[c]) >> shifts[c]);
                hash = (hash ^ value) * 1099511628211ull;
                sums[cell] += value;
            }
            counts[cell] += 3;
        }

    printf ("hash=%016llx cells=%lux%lu", (unsigned long long) hash, columns, rows);
    for (unsigned long cell = 0; cell < columns * rows; ++cell)
        printf (" %.2f", sums[cell] / (double) counts[cell]);
    printf ("\n");
    XDestroyImage (image);
    XCloseDisplay (display);
    return 0;
}
