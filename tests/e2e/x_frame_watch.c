/* x_frame_watch: grabs a rectangle of the X screen every GRAB_INTERVAL_MS
   (XShmGetImage of the root window) for a number of seconds and writes every
   picture that differs from the one before, as the mean colour of a grid of
   cells: what a player sees, frame by frame.

     x_frame_watch X Y WIDTH HEIGHT COLUMNS ROWS SECONDS

   Writes "ready" once the first picture is taken, then one line per new
   picture: its time in milliseconds since then and the COLUMNS x ROWS cell
   means (0..255, the mean of red, green and blue), row by row; a last line
   "frames N" counts the pictures taken. Pixel (x, y) lies in cell column
   x * COLUMNS / WIDTH (the first pixel column of cell c is the ceiling of
   c * WIDTH / COLUMNS) and cell row y * ROWS / HEIGHT.
   Exit status: 0, or 1 when the display or its shared memory cannot be used. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

/* A grab, then a pause until this long after it: the watcher takes a share of
   a processor, not a whole one, beside the program it watches. */
#define GRAB_INTERVAL_MS 2.0

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms)
{
    if (ms <= 0)
        return;
    struct timespec ts = { (time_t) (ms / 1e3), (long) (fmod(ms, 1e3) * 1e6) };
    nanosleep(&ts, NULL);
}

int main(int argc, char** argv)
{
    if (argc != 8) {
        fprintf(stderr, "usage: %s X Y WIDTH HEIGHT COLUMNS ROWS SECONDS\n", argv[0]);
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), width = atoi(argv[3]), height = atoi(argv[4]);
    const int columns = atoi(argv[5]), rows = atoi(argv[6]);
    const double seconds = atof(argv[7]);
    if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0 || columns > width || rows > height) {
        fprintf(stderr, "x_frame_watch: bad rectangle or grid\n");
        return 2;
    }

    Display* display = XOpenDisplay(NULL);
    if (display == NULL || !XShmQueryExtension(display)) {
        fprintf(stderr, "x_frame_watch: no display with the shared-memory extension\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XShmSegmentInfo segment;
    memset(&segment, 0, sizeof segment);
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                    NULL, &segment, width, height);
    if (image == NULL || image->bits_per_pixel != 32) {
        fprintf(stderr, "x_frame_watch: no 32-bit shared image\n");
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, (size_t) image->bytes_per_line * height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        fprintf(stderr, "x_frame_watch: no shared memory\n");
        return 1;
    }
    segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
    segment.readOnly = False;
    const int attached = XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, NULL); /* goes with the last detach */
    if (!attached || segment.shmaddr == (char*) -1) {
        fprintf(stderr, "x_frame_watch: cannot attach the shared memory\n");
        return 1;
    }

    const int cells = columns * rows;
    int* starts = malloc(sizeof(int) * (columns + 1));
    int* cellOfColumn = malloc(sizeof(int) * width);
    double* sums = malloc(sizeof(double) * cells);
    double* counts = calloc(cells, sizeof(double));
    double* means = malloc(sizeof(double) * cells);
    double* last = malloc(sizeof(double) * cells);
    for (int c = 0; c <= columns; ++c)
        starts[c] = (int) ((c * (long) width + columns - 1) / columns);
    for (int c = 0; c < columns; ++c)
        for (int px = starts[c]; px < starts[c + 1]; ++px)
            cellOfColumn[px] = c;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            counts[(py * rows / height) * columns + cellOfColumn[px]] += 3.0;

    const Window root = RootWindow(display, screen);
    long frames = 0;
    int haveLast = 0;
    const double begin = now_ms();
    for (;;) {
        if (!XShmGetImage(display, root, image, x, y, AllPlanes)) {
            fprintf(stderr, "x_frame_watch: the picture cannot be read\n");
            return 1;
        }
        const double at = now_ms() - begin;
        ++frames;
        memset(sums, 0, sizeof(double) * cells);
        for (int py = 0; py < height; ++py) {
            const unsigned char* line = (const unsigned char*) image->data + (size_t) py * image->bytes_per_line;
            double* rowSums = sums + (py * rows / height) * columns;
            /* Each cell's stretch of the row summed in integers (exact, as the
               sums in doubles are), then added to the cell's sum. */
            for (int c = 0; c < columns; ++c) {
                unsigned int sum = 0;
                for (int px = starts[c]; px < starts[c + 1]; ++px)
                    sum += line[4 * px] + line[4 * px + 1] + line[4 * px + 2];
                rowSums[c] += sum;
            }
        }
        int changed = !haveLast;
        for (int i = 0; i < cells; ++i) {
            means[i] = sums[i] / counts[i];
            if (haveLast && fabs(means[i] - last[i]) > 0.05)
                changed = 1;
        }
        if (frames == 1) {
            printf("ready\n");
            fflush(stdout);
        }
        if (changed) {
            printf("%.1f", at);
            for (int i = 0; i < cells; ++i)
                printf(" %.2f", means[i]);
            printf("\n");
            memcpy(last, means, sizeof(double) * cells);
            haveLast = 1;
        }
        if (at >= seconds * 1e3)
            break;
        sleep_ms(GRAB_INTERVAL_MS - (now_ms() - begin - at));
    }
    printf("frames %ld\n", frames);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return 0;
}
