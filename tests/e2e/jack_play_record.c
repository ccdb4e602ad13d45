/* jack_play_record: plays a guitar-like signal into one JACK port, records two
   others for the whole time and reports what the recording holds.

     jack_play_record SEND_TO RECEIVE_FROM_1 RECEIVE_FROM_2 [-s SECONDS] [-a PEAK] [-w PREFIX] [-k]
                      [-p PROGRAM_PID] [-j SERVER_PID]

   The signal: plucked strings (Karplus-Strong with a short noise pick) strummed
   as chords and picked as single notes, a new pluck every 125 ms so that it
   never rests, peaks near PEAK (default 0.3).  The same on every run.
   With -k it plays clicks instead: a 1 ms burst of noise (Hann window, peak
   near PEAK) every second, the first at 0.5 s, silence between them.

   Lost periods: JACK tells every client of every xrun in the graph, and a
   cycle of this client's own can be skipped. The recordings around each of
   these (from LOST_BEFORE frames before the cycle in which JACK told of it,
   which covers a notice that comes late, to LOST_AFTER frames after) hold
   what the graph made of the lost period, not what the program played, and
   are left out of the dropout and harmonic measures below.

   One line per measured signal ("input", then each received port), over the
   time from 0.5 s after the start to the end (the processor's start and the
   connection are left out):
     port=<name> rms=<rms> hf_db=<energy above 8 kHz / all energy, dB, clear of
                                  lost periods>
       nonlinear_db=<share of the energy from 100 Hz to 5 kHz that no linear
                     filter of the input explains, dB, over the windows clear
                     of lost periods> delay=<samples behind the input>
       zero_run=<longest run of exact zeros clear of lost periods>
       measured_s=<seconds of the harmonic measure's windows clear of lost periods>
       peak=<largest magnitude clear of lost periods>
       clear_s=<seconds of the longest stretch clear of lost periods: the
                longest event a measure of this take can be sure to hold>
   The nonlinear share is 1 - coherence, weighted by the output's spectrum
   (Welch averages of 4096-point Hann windows, half overlapping, after the
   delay found by cross-correlation): near 0 (very negative dB) for EQ, cabinet
   and other linear filters, large for distortion; so it tells a driven amp
   from a clean one whatever their tone.
   With -k each received port's line also holds
       echo_lag=<samples from the output's direct click to its strongest later copy>
       echo_db=<that copy against the direct click, dB>
   from the cross-correlation of the clicks with the output: the direct click is
   its largest peak within 4096 samples, the copy the largest from 5 ms after it
   to 0.9 s (an echo of a delay, say; very negative when there is none).
   With -p the program's real-time thread (its JACK process thread: the one
   thread of the process with a real-time scheduling policy) is watched cycle
   by cycle through the kernel's figures for it (its running time and the
   time it waited for a processor), and so are the server's (-j) and this
   client's own. This client's output is connected first, so the program runs
   after it in every cycle (its connection back to this client closes a loop,
   which JACK breaks there). A cycle of this client on time in which the
   program's thread ran less than half its usual time is one in which the
   program did not process; two or more in a row make a stall, with one line
     stall at_ms=<when, after the first cycle> span_ms=<its length>
       cpu_ms=<the program's running time in it>
       wait_ms=<how long the program's, the server's and this client's threads
                waited for a processor, from the cycle before it to the one
                after it, comma-separated>
       blocked=<how often the program's thread gave up its processor in it;
                -1 when unknown>
   A thread that waits for a processor shows it; one that sleeps or blocks
   inside its callback does not, but gives up its processor in the stall. One
   that neither ran, nor waited, nor gave up its processor was asleep in its
   wait for the cycle and not woken, or was running when its processor was
   taken by the host of a virtual machine (stolen time): the machine's.
   At the start of each of this client's cycles (the program's comes after
   it) the program's thread is also looked at where it sleeps (the system
   call it is in): it has finished its last cycle and waits for the next one,
   or runs, or waits for a processor. Found asleep anywhere else, it slept or
   blocked in its callback, whatever the machine's load; each run of cycles
   at whose start it was so found gives one line
     asleep at_ms=<when, after the first cycle> cycles=<cycles in the run>
       call=<the system call's number>
   (its wait for the next cycle is where it was found asleep most often).
   A last line
     xruns=<xruns JACK reported while playing> frames=<frames played>
       lost_s=<seconds of the recording, from its start, left out around lost
               periods>
       program_thread=<1 when the program's real-time thread was watched, else 0>
   With -w the signal and both recordings are also written as raw 32-bit floats
   (native byte order, one channel) to PREFIX.input.f32, PREFIX.1.f32 and
   PREFIX.2.f32, for checks that need the samples themselves.
   Exit status 0 when the client ran, 1 on any JACK error. */

#include "realtime_thread.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <math.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define NUM_INPUTS 2

static jack_client_t* client;
static jack_port_t* outPort;
static jack_port_t* inPorts[NUM_INPUTS];

static float* signal;
static float* recorded[NUM_INPUTS];
static long long totalFrames;
static atomic_llong framesDone;
static atomic_int xruns;

/* ---- cycle by cycle: the time, and the real-time threads' figures --------- */

enum { PROGRAM, SERVER, SELF, NUM_WATCHED };
static int watchedFd[NUM_WATCHED] = { -1, -1, -1 }; /* /proc/PID/task/TID/schedstat */
static int programStatusFd = -1;                     /* /proc/PID/task/TID/status */
static int programSyscallFd = -1;                    /* /proc/PID/task/TID/syscall */

typedef struct
{
    long long atNs;
    jack_nframes_t frame;      /* JACK's frame time at the cycle's start */
    long long recordedFrom;    /* where the cycle's samples lie in the recordings */
    long long cpuNs[NUM_WATCHED], waitNs[NUM_WATCHED];
    long long programSwitches; /* the times the program's thread gave up its processor so far */
} Cycle;

static Cycle* cycles;
static SleepPlace* programPlaces; /* per cycle: where the program's thread slept at its start */
static long long maxCycles;
static atomic_llong numCycles;

#define MAX_XRUNS 4096
static atomic_llong xrunAtNs[MAX_XRUNS];

#define LOST_BEFORE 8192 /* frames before the cycle in which an xrun was told */
#define LOST_AFTER 1024

static long long nowNs (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The schedstat file of process `pid`'s real-time thread, opened for reading,
   or -1; with `statusFd` and `syscallFd`, its status and syscall files too. */
static int openRealtimeThreadStats (int pid, int* statusFd, int* syscallFd)
{
    const int tid = findRealtimeThread (pid);
    if (tid == 0)
        return -1;
    if (statusFd != NULL)
        *statusFd = openThreadFile (pid, tid, "status");
    if (syscallFd != NULL)
        *syscallFd = openThreadFile (pid, tid, "syscall");
    return openThreadFile (pid, tid, "schedstat");
}

/* How often a thread has given up its processor so far (its status file's
   voluntary context switches): to sleep, to wait for a lock, for the disk (a
   page fault) or for its next cycle. A thread whose processor was taken from
   it, by another thread or by the host of a virtual machine, does not count.
   -1 when unknown. */
static long long readVoluntarySwitches (int fd)
{
    static const char key[] = "\nvoluntary_ctxt_switches:";
    char text[4096];
    const ssize_t length = fd >= 0 ? pread (fd, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return -1;
    text[length] = 0;
    const char* at = strstr (text, key);
    return at != NULL ? strtoll (at + sizeof key - 1, NULL, 10) : -1;
}

/* A thread's running and waiting time so far (the kernel formats three
   numbers: a few microseconds). */
static void readThreadTimes (int fd, long long* cpuNs, long long* waitNs)
{
    char text[96];
    const ssize_t length = fd >= 0 ? pread (fd, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
    {
        *cpuNs = *waitNs = -1;
        return;
    }
    text[length] = 0;
    char* end = NULL;
    *cpuNs = strtoll (text, &end, 10);
    *waitNs = strtoll (end, NULL, 10);
}

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    const long long start = atomic_load (&framesDone);
    jack_default_audio_sample_t* out = jack_port_get_buffer (outPort, n);
    const jack_default_audio_sample_t* in[NUM_INPUTS];
    for (int p = 0; p < NUM_INPUTS; ++p)
        in[p] = jack_port_get_buffer (inPorts[p], n);

    for (jack_nframes_t i = 0; i < n; ++i)
    {
        const long long at = start + i;
        out[i] = at < totalFrames ? signal[at] : 0.0f;
        if (at < totalFrames)
            for (int p = 0; p < NUM_INPUTS; ++p)
                recorded[p][at] = in[p][i];
    }

    atomic_store (&framesDone, start + n);

    const long long index = atomic_load (&numCycles);
    if (index < maxCycles && start < totalFrames)
    {
        Cycle* cycle = &cycles[index];
        cycle->atNs = nowNs();
        cycle->frame = jack_last_frame_time (client);
        cycle->recordedFrom = start;
        for (int w = 0; w < NUM_WATCHED; ++w)
            readThreadTimes (watchedFd[w], &cycle->cpuNs[w], &cycle->waitNs[w]);
        cycle->programSwitches = readVoluntarySwitches (programStatusFd);
        programPlaces[index] = readSleepPlace (programSyscallFd);
        atomic_store (&numCycles, index + 1);
    }
    return 0;
}

static int onXrun (void* arg)
{
    (void) arg;
    const int index = atomic_fetch_add (&xruns, 1);
    if (index < MAX_XRUNS)
        atomic_store (&xrunAtNs[index], nowNs());
    return 0;
}

/* ---- lost periods ---------------------------------------------------------- */

/* Stretches of the recordings [from, to) that hold lost periods, sorted, joined
   where they overlap. */
#define MAX_ZONES (MAX_XRUNS + 1024)
static long long zoneFrom[MAX_ZONES], zoneTo[MAX_ZONES];
static int numZones;

static void addZone (long long at)
{
    if (numZones < MAX_ZONES)
    {
        zoneFrom[numZones] = at - LOST_BEFORE;
        zoneTo[numZones] = at + LOST_AFTER;
        ++numZones;
    }
}

static int byStart (const void* a, const void* b)
{
    const long long x = *(const long long*) a, y = *(const long long*) b;
    return x < y ? -1 : x > y;
}

static void findLostPeriods (long long cycleCount, int xrunCount, jack_nframes_t period)
{
    /* Each xrun at the cycle in which JACK told of it, and each cycle of this
       client's own that JACK skipped. */
    long long c = 0;
    for (int x = 0; x < xrunCount && x < MAX_XRUNS; ++x)
    {
        const long long at = atomic_load (&xrunAtNs[x]);
        while (c + 1 < cycleCount && cycles[c + 1].atNs <= at)
            ++c;
        addZone (cycleCount > 0 ? cycles[c].recordedFrom : 0);
    }
    for (long long i = 1; i < cycleCount; ++i)
        if (cycles[i].frame - cycles[i - 1].frame > period)
            addZone (cycles[i].recordedFrom);

    /* Sorted by start (the ends follow, all zones being as long), then joined. */
    long long pairs[2 * MAX_ZONES];
    for (int z = 0; z < numZones; ++z)
    {
        pairs[2 * z] = zoneFrom[z];
        pairs[2 * z + 1] = zoneTo[z];
    }
    qsort (pairs, (size_t) numZones, 2 * sizeof (long long), byStart);
    int joined = 0;
    for (int z = 0; z < numZones; ++z)
    {
        if (joined > 0 && pairs[2 * z] <= zoneTo[joined - 1])
        {
            if (pairs[2 * z + 1] > zoneTo[joined - 1])
                zoneTo[joined - 1] = pairs[2 * z + 1];
            continue;
        }
        zoneFrom[joined] = pairs[2 * z];
        zoneTo[joined] = pairs[2 * z + 1];
        ++joined;
    }
    numZones = joined;
}

/* Whether [from, to) of the recordings touches a lost period. */
static int touchesLostPeriod (long long from, long long to)
{
    for (int z = 0; z < numZones; ++z)
        if (from < zoneTo[z] && zoneFrom[z] < to)
            return 1;
    return 0;
}

static long long lostFrames (long long from, long long to)
{
    long long lost = 0;
    for (int z = 0; z < numZones; ++z)
    {
        const long long a = zoneFrom[z] > from ? zoneFrom[z] : from, b = zoneTo[z] < to ? zoneTo[z] : to;
        lost += b > a ? b - a : 0;
    }
    return lost;
}

/* ---- the program's stalls -------------------------------------------------- */

static int byValue (const void* a, const void* b)
{
    const long long x = *(const long long*) a, y = *(const long long*) b;
    return x < y ? -1 : x > y;
}

static double deltaMs (const Cycle* a, const Cycle* b, int watched, int wait)
{
    const long long from = wait ? a->waitNs[watched] : a->cpuNs[watched];
    const long long to = wait ? b->waitNs[watched] : b->cpuNs[watched];
    return from < 0 || to < 0 ? 0.0 : (double) (to - from) / 1e6;
}

/* Prints a line for every stall of the program (see the top). */
static void reportStalls (long long cycleCount, jack_nframes_t period, double rate)
{
    if (watchedFd[PROGRAM] < 0 || cycleCount < 3)
        return;

    /* The program's usual running time in a cycle. */
    long long* cpu = malloc ((size_t) cycleCount * sizeof (long long));
    for (long long i = 1; i < cycleCount; ++i)
        cpu[i - 1] = cycles[i].cpuNs[PROGRAM] - cycles[i - 1].cpuNs[PROGRAM];
    qsort (cpu, (size_t) (cycleCount - 1), sizeof (long long), byValue);
    const long long usual = cpu[(cycleCount - 1) / 2];
    free (cpu);

    const long long periodNs = (long long) (1e9 * period / rate);
    long long i = 1;
    while (i < cycleCount)
    {
        long long last = i;
        while (last < cycleCount
               && cycles[last].frame - cycles[last - 1].frame == period
               && cycles[last].atNs - cycles[last - 1].atNs < periodNs * 3 / 2
               && 2 * (cycles[last].cpuNs[PROGRAM] - cycles[last - 1].cpuNs[PROGRAM]) < usual)
            ++last;
        if (last - i < 2)
        {
            i = last + 1;
            continue;
        }
        /* The cycles i .. last - 1 came on time without the program. Waiting
           is counted when a thread gets its processor: it is summed from the
           cycle before them to the second one after. */
        const Cycle* before = &cycles[i - 1];
        const Cycle* waitFrom = &cycles[i >= 2 ? i - 2 : 0];
        const Cycle* waitTo = &cycles[last + 1 < cycleCount ? last + 1 : cycleCount - 1];
        const long long blocked = before->programSwitches < 0 || cycles[last - 1].programSwitches < 0
                                      ? -1
                                      : cycles[last - 1].programSwitches - before->programSwitches;
        printf ("stall at_ms=%.1f span_ms=%.2f cpu_ms=%.3f wait_ms=%.3f,%.3f,%.3f blocked=%lld\n",
                (double) (before->atNs - cycles[0].atNs) / 1e6, (double) (cycles[last - 1].atNs - before->atNs) / 1e6,
                deltaMs (before, &cycles[last - 1], PROGRAM, 0), deltaMs (waitFrom, waitTo, PROGRAM, 1),
                deltaMs (waitFrom, waitTo, SERVER, 1), deltaMs (waitFrom, waitTo, SELF, 1), blocked);
        i = last + 1;
    }
}

/* Prints a line for every run of cycles at whose start the program's thread
   slept somewhere other than in its wait for the next cycle (see the top). */
static void reportAsleep (long long cycleCount)
{
    const SleepPlace usual = usualSleepPlace (programPlaces, cycleCount);
    for (long long i = 0; i < cycleCount;)
    {
        if (! asleepElsewhere (programPlaces[i], usual))
        {
            ++i;
            continue;
        }
        long long last = i + 1;
        while (last < cycleCount && asleepElsewhere (programPlaces[last], usual))
            ++last;
        printf ("asleep at_ms=%.1f cycles=%lld call=%ld\n", (double) (cycles[i].atNs - cycles[0].atNs) / 1e6, last - i,
                programPlaces[i].call);
        i = last;
    }
}

/* ---- the signal ---------------------------------------------------------- */

static uint32_t rngState = 12345u;
static double noise (void)
{
    rngState = rngState * 1664525u + 1013904223u;
    return (double) (rngState >> 8) / 8388608.0 - 1.0;
}

static void pluck (float* out, long long length, long long at, double hz, double rate, double level)
{
    const int period = (int) (rate / hz + 0.5);
    double* line = calloc ((size_t) period, sizeof (double));
    for (int i = 0; i < period; ++i)
        line[i] = noise() * level;
    const long long duration = (long long) (2.5 * rate);
    double previous = 0.0;
    for (long long i = 0; i < duration && at + i < length; ++i)
    {
        const int k = (int) (i % period);
        const double y = line[k];
        /* Averaging filter with a little loss: a string's decay, the highs first. */
        line[k] = 0.996 * 0.5 * (y + previous);
        previous = y;
        out[at + i] += (float) y;
    }
    free (line);
}

/* A 1 ms burst of noise every second from 0.5 s on, its peak at `peak`. */
static void makeClicks (float* out, long long length, double rate, double peak)
{
    const int width = (int) (0.001 * rate);
    double burst[1024];
    double maximum = 0.0;
    for (int i = 0; i < width && i < 1024; ++i)
    {
        burst[i] = noise() * (0.5 - 0.5 * cos (2.0 * M_PI * (i + 0.5) / width));
        maximum = fmax (maximum, fabs (burst[i]));
    }
    for (long long at = (long long) (0.5 * rate); at + width <= length; at += (long long) rate)
        for (int i = 0; i < width && i < 1024; ++i)
            out[at + i] = (float) (burst[i] * peak / maximum);
}

static void makeSignal (float* out, long long length, double rate, double peak)
{
    /* E minor, C, G, D chords and a line over them. */
    static const double chords[4][6] = {
        { 82.41, 123.47, 164.81, 196.00, 246.94, 329.63 },
        { 130.81, 164.81, 196.00, 261.63, 329.63, 0.0 },
        { 98.00, 123.47, 146.83, 196.00, 246.94, 392.00 },
        { 146.83, 220.00, 293.66, 369.99, 0.0, 0.0 },
    };
    static const double line[8] = { 329.63, 392.00, 440.00, 493.88, 587.33, 493.88, 440.00, 392.00 };
    const long long step = (long long) (0.125 * rate);
    int event = 0;
    for (long long at = 0; at < length; at += step, ++event)
    {
        const int bar = (event / 16) % 4;
        if (event % 8 == 0)
        {
            for (int s = 0; s < 6; ++s)
                if (chords[bar][s] > 0.0)
                    pluck (out, length, at + s * (long long) (0.008 * rate), chords[bar][s], rate, 0.5);
        }
        else
        {
            pluck (out, length, at, line[event % 8] * ((event / 8) % 2 ? 1.0 : 0.5), rate, 0.6);
        }
    }
    double maximum = 0.0;
    for (long long i = 0; i < length; ++i)
        maximum = fmax (maximum, fabs (out[i]));
    for (long long i = 0; i < length; ++i)
        out[i] = (float) (out[i] * peak / maximum);
}

/* ---- measuring ----------------------------------------------------------- */

typedef struct
{
    double b0, b1, b2, a1, a2, z1, z2;
} Biquad;

static Biquad design (int highPass, double hz, double rate)
{
    /* Butterworth sections (Q 0.7071), bilinear transform. */
    const double w = 2.0 * M_PI * hz / rate, c = cos (w), alpha = sin (w) / (2.0 * 0.70710678);
    const double a0 = 1.0 + alpha;
    Biquad f = { 0 };
    if (highPass)
    {
        f.b0 = (1.0 + c) / 2.0 / a0;
        f.b1 = -(1.0 + c) / a0;
    }
    else
    {
        f.b0 = (1.0 - c) / 2.0 / a0;
        f.b1 = (1.0 - c) / a0;
    }
    f.b2 = f.b0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

static double run (Biquad* f, double x)
{
    const double y = f->b0 * x + f->z1;
    f->z1 = f->b1 * x - f->a1 * y + f->z2;
    f->z2 = f->b2 * x - f->a2 * y;
    return y;
}

/* Energy of x[from..to), clear of lost periods, after the given sections
   (run from the start so that they settle). */
static double bandEnergy (const float* x, long long from, long long to, const Biquad* sections, int count)
{
    Biquad f[4];
    memcpy (f, sections, sizeof (Biquad) * (size_t) count);
    double energy = 0.0;
    for (long long i = 0; i < to; ++i)
    {
        double y = x[i];
        for (int s = 0; s < count; ++s)
            y = run (&f[s], y);
        if (i >= from && ! touchesLostPeriod (i, i + 1))
            energy += y * y;
    }
    return energy;
}

/* In-place radix-2 FFT of n (a power of two) complex values. */
static void fft (double* re, double* im, int n)
{
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            double t = re[i]; re[i] = re[j]; re[j] = t;
            t = im[i]; im[i] = im[j]; im[j] = t;
        }
    }
    for (int len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k)
            {
                const double wr = cos (angle * k), wi = sin (angle * k);
                const double xr = re[i + k + len / 2] * wr - im[i + k + len / 2] * wi;
                const double xi = re[i + k + len / 2] * wi + im[i + k + len / 2] * wr;
                re[i + k + len / 2] = re[i + k] - xr;
                im[i + k + len / 2] = im[i + k] - xi;
                re[i + k] += xr;
                im[i + k] += xi;
            }
    }
}

/* The lag (0 .. maxLag) at which y follows x most closely, over one second. */
static int findDelay (const float* x, const float* y, long long from, long long length, double rate, int maxLag)
{
    const long long span = (long long) rate;
    double best = -1.0;
    int bestLag = 0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (long long i = from; i < from + span && i + lag < length; ++i)
            sum += (double) x[i] * y[i + lag];
        if (fabs (sum) > best)
        {
            best = fabs (sum);
            bestLag = lag;
        }
    }
    return bestLag;
}

static double nonlinearShare (const float* x, const float* y, long long from, long long to, int delay, double rate,
                              long long* measured)
{
    enum { N = 4096 };
    static double xr[N], xi[N], yr[N], yi[N], sxx[N / 2], syy[N / 2], sxyr[N / 2], sxyi[N / 2];
    memset (sxx, 0, sizeof sxx); memset (syy, 0, sizeof syy); memset (sxyr, 0, sizeof sxyr); memset (sxyi, 0, sizeof sxyi);
    *measured = 0;
    for (long long start = from; start + N + delay <= to; start += N / 2)
    {
        if (touchesLostPeriod (start + delay, start + N + delay))
            continue;
        *measured += N / 2;
        for (int i = 0; i < N; ++i)
        {
            const double w = 0.5 - 0.5 * cos (2.0 * M_PI * i / N);
            xr[i] = w * x[start + i];
            yr[i] = w * y[start + i + delay];
            xi[i] = yi[i] = 0.0;
        }
        fft (xr, xi, N);
        fft (yr, yi, N);
        for (int k = 0; k < N / 2; ++k)
        {
            sxx[k] += xr[k] * xr[k] + xi[k] * xi[k];
            syy[k] += yr[k] * yr[k] + yi[k] * yi[k];
            sxyr[k] += xr[k] * yr[k] + xi[k] * yi[k];
            sxyi[k] += xr[k] * yi[k] - xi[k] * yr[k];
        }
    }
    double unexplained = 0.0, all = 0.0;
    for (int k = (int) (100.0 * N / rate); k <= (int) (5000.0 * N / rate); ++k)
    {
        if (sxx[k] <= 0.0 || syy[k] <= 0.0)
            continue;
        const double coherence = (sxyr[k] * sxyr[k] + sxyi[k] * sxyi[k]) / (sxx[k] * syy[k]);
        unexplained += (1.0 - coherence) * syy[k];
        all += syy[k];
    }
    return all > 0.0 ? unexplained / all : 1.0;
}

/* The cross-correlation of the clicks with the output at lags 0 .. maxLag; the
   clicks are sparse, so only their samples are visited. */
static void echoOf (const float* clicks, const float* y, long long length, double rate, int* lag, double* db)
{
    const int maxLag = (int) (0.9 * rate);
    double* r = calloc ((size_t) maxLag + 1, sizeof (double));
    for (long long i = 0; i < length; ++i)
        if (clicks[i] != 0.0f)
            for (int k = 0; k <= maxLag && i + k < length; ++k)
                r[k] += (double) clicks[i] * y[i + k];
    int direct = 0;
    for (int k = 1; k <= 4096 && k <= maxLag; ++k)
        if (fabs (r[k]) > fabs (r[direct]))
            direct = k;
    const int first = direct + (int) (0.005 * rate);
    int copy = first <= maxLag ? first : maxLag;
    for (int k = copy; k <= maxLag; ++k)
        if (fabs (r[k]) > fabs (r[copy]))
            copy = k;
    *lag = copy - direct;
    *db = 20.0 * log10 ((fabs (r[copy]) + 1e-30) / (fabs (r[direct]) + 1e-30));
    free (r);
}

static int clickMode;

static void report (const char* name, const float* input, const float* x, long long from, long long to, double rate)
{
    double all = 0.0, clearEnergy = 0.0, peak = 0.0;
    long long longestZeros = 0, zeros = 0, longestClear = 0, clear = 0;
    for (long long i = from; i < to; ++i)
    {
        all += (double) x[i] * x[i];
        const int lost = touchesLostPeriod (i, i + 1);
        zeros = x[i] == 0.0f && ! lost ? zeros + 1 : 0;
        if (zeros > longestZeros)
            longestZeros = zeros;
        clear = lost ? 0 : clear + 1;
        if (clear > longestClear)
            longestClear = clear;
        if (! lost)
        {
            clearEnergy += (double) x[i] * x[i];
            peak = fmax (peak, fabs (x[i]));
        }
    }
    const Biquad high[2] = { design (1, 8000.0, rate), design (1, 8000.0, rate) };
    const double hf = bandEnergy (x, from, to, high, 2);
    const int delay = findDelay (input, x, from + (long long) rate, to, rate, 4096);
    long long measured = 0;
    const double share = nonlinearShare (input, x, from, to, delay, rate, &measured);
    const double tiny = 1e-30;
    printf ("port=%s rms=%.6f hf_db=%.2f nonlinear_db=%.2f delay=%d zero_run=%lld measured_s=%.2f peak=%.6f clear_s=%.2f",
            name, sqrt (all / (double) (to - from)), 10.0 * log10 ((hf + tiny) / (clearEnergy + tiny)),
            10.0 * log10 (share + tiny), delay, longestZeros, (double) measured / rate, peak, (double) longestClear / rate);
    if (clickMode)
    {
        int lag = 0;
        double db = 0.0;
        echoOf (input, x, to, rate, &lag, &db);
        printf (" echo_lag=%d echo_db=%.2f", lag, db);
    }
    printf ("\n");
}

int main (int argc, char** argv)
{
    const char* targets[1 + NUM_INPUTS] = { 0 };
    int numTargets = 0;
    double seconds = 10.0, peak = 0.3;
    const char* dumpPrefix = NULL;
    int programPid = 0, serverPid = 0;

    for (int i = 1; i < argc; ++i)
    {
        if (strcmp (argv[i], "-s") == 0 && i + 1 < argc)      seconds = atof (argv[++i]);
        else if (strcmp (argv[i], "-a") == 0 && i + 1 < argc) peak = atof (argv[++i]);
        else if (strcmp (argv[i], "-w") == 0 && i + 1 < argc) dumpPrefix = argv[++i];
        else if (strcmp (argv[i], "-k") == 0)                  clickMode = 1;
        else if (strcmp (argv[i], "-p") == 0 && i + 1 < argc) programPid = atoi (argv[++i]);
        else if (strcmp (argv[i], "-j") == 0 && i + 1 < argc) serverPid = atoi (argv[++i]);
        else if (numTargets < 1 + NUM_INPUTS)                  targets[numTargets++] = argv[i];
        else { fprintf (stderr, "too many ports\n"); return 1; }
    }
    if (numTargets != 1 + NUM_INPUTS || seconds < 1.0 || seconds > 600.0 || peak <= 0.0 || peak > 1.0)
    {
        fprintf (stderr, "usage: %s SEND_TO RECEIVE_FROM_1 RECEIVE_FROM_2 [-s SECONDS] [-a PEAK] [-w PREFIX] [-k] "
                         "[-p PROGRAM_PID] [-j SERVER_PID]\n", argv[0]);
        return 1;
    }

    jack_status_t status;
    client = jack_client_open ("kx_play_record", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "cannot connect to the JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    const double rate = (double) jack_get_sample_rate (client);
    totalFrames = (long long) (seconds * rate);
    signal = calloc ((size_t) totalFrames, sizeof (float));
    for (int p = 0; p < NUM_INPUTS; ++p)
    {
        /* Every page written now: none is first touched in the process callback. */
        recorded[p] = malloc ((size_t) totalFrames * sizeof (float));
        memset (recorded[p], 0, (size_t) totalFrames * sizeof (float));
    }
    /* One entry per cycle played, with room for periods down to 16 frames. */
    maxCycles = totalFrames / 16 + 16;
    cycles = malloc ((size_t) maxCycles * sizeof (Cycle));
    memset (cycles, 0, (size_t) maxCycles * sizeof (Cycle));
    programPlaces = malloc ((size_t) maxCycles * sizeof (SleepPlace));
    memset (programPlaces, 0, (size_t) maxCycles * sizeof (SleepPlace));
    if (programPid > 0)
        watchedFd[PROGRAM] = openRealtimeThreadStats (programPid, &programStatusFd, &programSyscallFd);
    if (serverPid > 0)
        watchedFd[SERVER] = openRealtimeThreadStats (serverPid, NULL, NULL);
    if (clickMode)
        makeClicks (signal, totalFrames, rate, peak);
    else
        makeSignal (signal, totalFrames, rate, peak);

    outPort = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (int p = 0; p < NUM_INPUTS; ++p)
    {
        char name[16];
        snprintf (name, sizeof name, "in_%d", p + 1);
        inPorts[p] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    if (outPort == NULL || inPorts[0] == NULL || inPorts[1] == NULL || jack_set_process_callback (client, process, NULL) != 0
        || jack_set_xrun_callback (client, onXrun, NULL) != 0 || jack_activate (client) != 0)
    {
        fprintf (stderr, "cannot set up the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    int failed = jack_connect (client, jack_port_name (outPort), targets[0]) != 0;
    for (int p = 0; p < NUM_INPUTS; ++p)
        failed |= jack_connect (client, targets[1 + p], jack_port_name (inPorts[p])) != 0;
    if (failed)
    {
        fprintf (stderr, "cannot connect the client to the ports given\n");
        jack_client_close (client);
        return 1;
    }
    /* This client's own process thread runs now. */
    watchedFd[SELF] = openRealtimeThreadStats ((int) getpid(), NULL, NULL);

    /* Start counting from the first whole cycle with every connection made. */
    atomic_store (&numCycles, 0);
    atomic_store (&xruns, 0);
    atomic_store (&framesDone, 0);

    const long long limitMs = (long long) (seconds * 1000.0) * 3 + 5000;
    for (long long waited = 0; atomic_load (&framesDone) < totalFrames && waited < limitMs; waited += 10)
        usleep (10000);
    const int xrunsWhilePlaying = atomic_load (&xruns);
    const long long played = atomic_load (&framesDone);
    jack_deactivate (client);

    if (played < totalFrames)
    {
        fprintf (stderr, "played %lld of %lld frames before the time limit\n", played, totalFrames);
        jack_client_close (client);
        return 1;
    }

    const long long cycleCount = atomic_load (&numCycles);
    const jack_nframes_t period = jack_get_buffer_size (client);
    findLostPeriods (cycleCount, xrunsWhilePlaying, period);

    const long long from = (long long) (0.5 * rate);
    report ("input", signal, signal, from, totalFrames, rate);
    for (int p = 0; p < NUM_INPUTS; ++p)
        report (targets[1 + p], signal, recorded[p], from, totalFrames, rate);
    reportStalls (cycleCount, period, rate);
    reportAsleep (cycleCount);
    printf ("xruns=%d frames=%lld lost_s=%.2f program_thread=%d\n", xrunsWhilePlaying, played,
            (double) lostFrames (0, totalFrames) / rate, watchedFd[PROGRAM] >= 0);

    if (dumpPrefix != NULL)
    {
        const float* dumped[1 + NUM_INPUTS] = { signal, recorded[0], recorded[1] };
        const char* suffixes[1 + NUM_INPUTS] = { "input", "1", "2" };
        for (int k = 0; k < 1 + NUM_INPUTS; ++k)
        {
            char path[4096];
            snprintf (path, sizeof path, "%s.%s.f32", dumpPrefix, suffixes[k]);
            FILE* file = fopen (path, "wb");
            const int written = file != NULL && fwrite (dumped[k], sizeof (float), (size_t) totalFrames, file) == (size_t) totalFrames;
            if (file == NULL || fclose (file) != 0 || ! written)
            {
                fprintf (stderr, "cannot write %s\n", path);
                jack_client_close (client);
                return 1;
            }
        }
    }

    jack_client_close (client);
    return 0;
}
