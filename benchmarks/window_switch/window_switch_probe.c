/* window_switch_probe: a click on a window and every frame the window shows after
 * it, read from the X server, as a player sees them.
 *
 *   window_switch_probe WINDOW CLICK_X CLICK_Y AREA_X AREA_Y AREA_W AREA_H
 *                       [INTERVAL_MS [QUIET_MS [TIMEOUT_MS]]]
 *
 * Coordinates are in the window (its client area). The pointer is moved to the
 * click point and left there until the window stops changing (hover highlights);
 * then a button press and release are sent through XTest and the area is grabbed
 * through XShm every INTERVAL_MS (default 2) until it has not changed for QUIET_MS
 * (default 800) or TIMEOUT_MS (default 10000) have passed. Each grab is reduced to
 * the mean colour of a grid of cells.
 *
 * Prints one line of "key=value" pairs, times in ms from the release:
 *   changed   the first frame that differs from the one before the click,
 *   shown     the first frame whose cells are all within TOLERANCE of the last
 *             frame's (the new screen, as the player tells it from the old one),
 *   settled   the last frame that changed anything,
 *   old_new   how far the last frame lies from the one before the click (largest
 *             change of a cell's mean, 0..255),
 *   frames, grab_ms (mean cost of one grab).
 * Exit status 0; 1 when the display, the window or XShm cannot be used; 2 when
 * nothing changed before the timeout (the click was lost). */

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { COLUMNS = 48, ROWS = 24, CELLS = COLUMNS * ROWS };

/* Cell means may differ by this much from the last frame's in a frame that already
 * shows the new screen: text and pictures drawn for the window's size a moment
 * later (a first visit shows full-size pictures scaled until its copies are made)
 * move a cell by a few units; another screen, or half of one, moves cells by tens. */
static const double TOLERANCE = 12.0;
/* A frame differs from the one before when a cell moves by more than this. */
static const double NOISE = 0.25;
enum { MAX_FRAMES = 20000 };

typedef int (*FakeButton) (Display*, unsigned int, Bool, unsigned long);
typedef int (*FakeMotion) (Display*, int, int, int, unsigned long);

typedef struct
{
    double t;
    float cells[CELLS];
} Frame;

static double now_ms (void)
{
    struct timespec ts;
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void sleep_ms (double ms)
{
    if (ms <= 0)
        return;
    struct timespec ts = { (time_t) (ms / 1e3), (long) (fmod (ms, 1e3) * 1e6) };
    nanosleep (&ts, NULL);
}

/* Mean of red, green and blue over each cell; every second pixel of every second
 * row is enough to see a screen change. */
static void reduce (const XImage* image, float* cells)
{
    static double sums[CELLS];
    static int counts[CELLS];
    memset (sums, 0, sizeof sums);
    memset (counts, 0, sizeof counts);
    const int w = image->width, h = image->height;
    for (int y = 0; y < h; y += 2)
    {
        const unsigned char* line = (const unsigned char*) image->data + (size_t) y * image->bytes_per_line;
        const int row = y * ROWS / h;
        for (int x = 0; x < w; x += 2)
        {
            const unsigned char* p = line + 4 * x;
            const int cell = row * COLUMNS + x * COLUMNS / w;
            sums[cell] += p[0] + p[1] + p[2];
            counts[cell] += 3;
        }
    }
    for (int i = 0; i < CELLS; ++i)
        cells[i] = counts[i] > 0 ? (float) (sums[i] / counts[i]) : 0.0f;
}

static double distance (const float* a, const float* b)
{
    double largest = 0;
    for (int i = 0; i < CELLS; ++i)
        largest = fmax (largest, fabs ((double) a[i] - b[i]));
    return largest;
}

int main (int argc, char** argv)
{
    if (argc < 8)
    {
        fprintf (stderr, "usage: %s WINDOW CLICK_X CLICK_Y AREA_X AREA_Y AREA_W AREA_H "
                         "[INTERVAL_MS [QUIET_MS [TIMEOUT_MS]]]\n", argv[0]);
        return 1;
    }
    const Window window = (Window) strtoul (argv[1], NULL, 0);
    const int click_x = atoi (argv[2]), click_y = atoi (argv[3]);
    const int area_x = atoi (argv[4]), area_y = atoi (argv[5]);
    const int area_w = atoi (argv[6]), area_h = atoi (argv[7]);
    const double interval = argc > 8 ? atof (argv[8]) : 2.0;
    const double quiet = argc > 9 ? atof (argv[9]) : 800.0;
    const double timeout = argc > 10 ? atof (argv[10]) : 10000.0;

    Display* display = XOpenDisplay (NULL);
    if (display == NULL || ! XShmQueryExtension (display))
    {
        fprintf (stderr, "no X display with XShm\n");
        return 1;
    }
    /* XTest from libXtst, which xdotool brings along; looked up at run time so
     * that building this needs no headers beyond libX11's and libXext's. */
    void* xtst = dlopen ("libXtst.so.6", RTLD_NOW);
    FakeButton fake_button = xtst ? (FakeButton) dlsym (xtst, "XTestFakeButtonEvent") : NULL;
    FakeMotion fake_motion = xtst ? (FakeMotion) dlsym (xtst, "XTestFakeMotionEvent") : NULL;
    if (fake_button == NULL || fake_motion == NULL)
    {
        fprintf (stderr, "no XTest (libXtst.so.6)\n");
        return 1;
    }

    XWindowAttributes attributes;
    if (! XGetWindowAttributes (display, window, &attributes))
    {
        fprintf (stderr, "no window 0x%lx\n", (unsigned long) window);
        return 1;
    }
    int screen_x = 0, screen_y = 0;
    Window child;
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &screen_x, &screen_y, &child);

    XShmSegmentInfo segment;
    XImage* image = XShmCreateImage (display, attributes.visual, (unsigned) attributes.depth, ZPixmap, NULL,
                                     &segment, (unsigned) area_w, (unsigned) area_h);
    if (image == NULL || image->bits_per_pixel != 32)
    {
        fprintf (stderr, "no 32-bit XShm image\n");
        return 1;
    }
    segment.shmid = shmget (IPC_PRIVATE, (size_t) image->bytes_per_line * (size_t) image->height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = shmat (segment.shmid, NULL, 0);
    segment.readOnly = False;
    XShmAttach (display, &segment);
    shmctl (segment.shmid, IPC_RMID, NULL); /* freed once both sides have let go */

    static Frame frames[MAX_FRAMES];
    double grab_total = 0;
    int grabs = 0;
#define GRAB(frame)                                                                            \
    do {                                                                                       \
        const double before_grab = now_ms();                                                   \
        XShmGetImage (display, window, image, area_x, area_y, AllPlanes);                      \
        (frame)->t = now_ms();                                                                 \
        grab_total += (frame)->t - before_grab;                                                \
        ++grabs;                                                                               \
        reduce (image, (frame)->cells);                                                        \
    } while (0)

    /* The pointer arrives first, as a player's does; whatever it lights up settles. */
    fake_motion (display, -1, screen_x + click_x, screen_y + click_y, CurrentTime);
    XSync (display, False);
    Frame before, probe;
    GRAB (&before);
    for (double since = now_ms(); now_ms() < since + 3000;)
    {
        sleep_ms (100);
        GRAB (&probe);
        const double moved = distance (probe.cells, before.cells);
        before = probe;
        if (moved <= NOISE && probe.t > since + 300)
            break;
    }

    fake_button (display, 1, True, CurrentTime);
    fake_button (display, 1, False, CurrentTime);
    XSync (display, False);
    const double clicked = now_ms();

    int count = 0;
    double last_change = -1, first_change = -1;
    const float* previous = before.cells;
    for (;;)
    {
        Frame* frame = &frames[count < MAX_FRAMES ? count : MAX_FRAMES - 1];
        GRAB (frame);
        if (distance (frame->cells, previous) > NOISE)
        {
            last_change = frame->t;
            if (first_change < 0)
                first_change = frame->t;
        }
        previous = frame->cells;
        if (count < MAX_FRAMES - 1)
            ++count;
        if (last_change >= 0 && frame->t > last_change + quiet)
            break;
        if (frame->t > clicked + timeout)
            break;
        sleep_ms (interval - (now_ms() - frame->t));
    }

    int status = 0;
    if (first_change < 0)
    {
        printf ("changed=none frames=%d grab_ms=%.2f\n", count, grab_total / grabs);
        status = 2;
    }
    else
    {
        const float* last = frames[count - 1].cells;
        /* The first frame from which on every frame shows the new screen. */
        double shown = frames[count - 1].t;
        for (int i = count - 1; i >= 0 && frames[i].t >= first_change
                                && distance (frames[i].cells, last) <= TOLERANCE; --i)
            shown = frames[i].t;
        printf ("changed=%.1f shown=%.1f settled=%.1f old_new=%.1f frames=%d grab_ms=%.2f\n",
                first_change - clicked, shown - clicked, last_change - clicked,
                distance (before.cells, last), count, grab_total / grabs);
    }

    XShmDetach (display, &segment);
    XDestroyImage (image);
    shmdt (segment.shmaddr);
    XCloseDisplay (display);
    return status;
}
