/* jack_xrun_watch: counts the xruns of a JACK graph around the arrival of
   another client, while playing a tone into that client's input.

     jack_xrun_watch CLIENT INPUT_PORT [options]
       -b SEC     watching time before CLIENT appears, its own baseline (default 1.0)
       -w SEC     watching time after CLIENT appears (default 5.0)
       -o PORT    CLIENT's output: the watching time also lasts until the -w
                  time after that output first carries sound
       -t SEC     longest wait for CLIENT to appear, and for its output to sound (default 60.0)
       -f HZ      tone frequency (default 750)
       -a AMP     tone amplitude, linear (default 0.25)
       -P FILE    file in which the caller writes the process id of CLIENT's program

   The tone starts as soon as the watcher runs and goes into INPUT_PORT as soon
   as that port exists, so the new client processes a signal from its first
   period on.  A client's first callbacks may come long after it appears on a
   busy machine: with -o the watcher listens to its output (connected after
   its input, so the watcher's cycle still comes first) and watches on until
   the -w time after the client's first sound.  JACK tells every client of every xrun
   in the graph, whichever client was late; the xruns are counted by when
   they happen: before CLIENT appears (while the watcher waits, after its
   baseline began) and within the watching time after it appeared.  When it
   ends it prints one line:
     appeared=<1 or 0> before=<xruns in the baseline> after=<xruns in the watching time>
       first_after_ms=<time of the first of those after the appearance, or -1>
       connected_ms=<when INPUT_PORT was connected, after the appearance, or -1>
       sounded_ms=<when the output given with -o first carried sound, after
                   the appearance, or -1>
       watched_ms=<the watching time after the appearance>
       at_ms=<every xrun seen, in ms after the appearance, comma-separated>
       rt_wait_ms=<how long CLIENT's real-time thread waited for a processor,
                   from its start to the end of the watching time, or -1>
       rt_cpu_ms=<how long it ran meanwhile, or -1>
       watcher_rt_wait_ms=<how long the watcher's own real-time thread waited
                   for a processor within the watching time, or -1>
       held_xruns=<xruns in the watching time that came while a processor was
                   held from every thread (see below), or -1>
       held_ms=<how long processors were so held within the watching time, or -1>
       asleep_cycles=<the watcher's cycles within the watching time at whose
                      start CLIENT's real-time thread slept elsewhere than in
                      its wait for the next cycle (see below), or -1>
       asleep_call=<the system call it was first so found in, or -1>
   (from the kernel's figures for a process's one thread with a real-time
   scheduling policy: JACK's process thread; the program's with -P).

   The watcher plays into CLIENT's input, so CLIENT's cycle comes after its
   own: at the start of each of the watcher's cycles CLIENT's real-time thread
   has finished its last cycle and sleeps in its wait for the next one (where
   it is found asleep most often), or runs, or waits for a processor. Found
   asleep in any other system call, it slept or blocked in its callback,
   however loaded the machine.

   A processor can be taken from every thread at once: a virtual machine's
   host stops its processor, or the kernel runs something that nothing
   preempts.  The kernel counts that time as the running thread's own, so the
   figures above cannot tell it from a program that worked too long.  A
   sentinel thread on each processor (an ordinary one: it never takes the
   processor from a real-time thread) asks to be woken every millisecond;
   when it wakes half a period or more later than asked, beyond the time it
   then waited for the processor, its timer itself came late: the processor
   was held from every thread in between.  An xrun during a hold of the
   processor that the program's real-time thread last ran on, or the
   watcher's own (the program waits for it), or within two periods after it,
   is counted as held.  Where the kernel keeps
   no such figures there are no sentinels and the two figures are -1.
   Exit status 0 when the watcher ran (whatever it counted), 1 on any JACK error. */

#define _GNU_SOURCE
#include "realtime_thread.h"

#include <jack/jack.h>

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static jack_client_t* client;
static jack_port_t* outPort;
static jack_port_t* inPort; /* with -o: CLIENT's output */
static const char* watchedName;
static atomic_llong soundedAtNs; /* when CLIENT's output first carried sound; 0 before */
#define SOUND_LEVEL 1e-3     /* the tone through any chain is far louder; a client that does not process sends zeros */

static double frequency = 750.0;
static double amplitude = 0.25;
static double sampleRate;
static long long framesPlayed; /* written by the process callback only */

#define MAX_XRUNS 4096
static atomic_llong xrunAtNs[MAX_XRUNS];
static atomic_int xrunProcessor[MAX_XRUNS]; /* where CLIENT's real-time thread last ran, or -1 */
static atomic_int xrunOwnProcessor[MAX_XRUNS]; /* where the watcher's own real-time thread last ran, or -1 */
static atomic_int numXruns;
static const char* pidFile;
static int programPid, programThread, ownThread; /* the xrun callback's own */
static atomic_llong appearedAtNs; /* 0 until the watched client registers */

/* Where CLIENT's real-time thread slept at the start of each of the watcher's
   cycles from its appearance on (its syscall file, once found, is handed to
   the process callback through programSyscallFd). */
#define MAX_PLACES 65536
static atomic_int programSyscallFd = -1;
static SleepPlace programPlaces[MAX_PLACES];
static long long programPlacesAtNs[MAX_PLACES];
static atomic_int numPlaces;

static long long nowNs (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The watched program's process id, once the caller has written it (-P);
   0 before. */
static int readProgramPid (void)
{
    int pid = 0;
    FILE* f = pidFile != NULL ? fopen (pidFile, "r") : NULL;
    if (f != NULL)
    {
        if (fscanf (f, "%d", &pid) != 1)
            pid = 0;
        fclose (f);
    }
    return pid;
}

/* The processor the watched program's real-time thread last ran on, once
   the caller has written its process id; -1 before. */
static int programProcessor (void)
{
    if (programPid == 0)
        programPid = readProgramPid();
    if (programPid != 0 && programThread == 0)
        programThread = findRealtimeThread (programPid);
    return programThread != 0 ? lastProcessorOf (programPid, programThread) : -1;
}

/* The processor the watcher's own real-time thread last ran on, or -1. */
static int ownProcessor (void)
{
    if (ownThread == 0)
        ownThread = findRealtimeThread ((int) getpid());
    return ownThread != 0 ? lastProcessorOf ((int) getpid(), ownThread) : -1;
}

static int onXrun (void* arg)
{
    (void) arg;
    const long long at = nowNs();
    const int index = atomic_fetch_add (&numXruns, 1);
    if (index < MAX_XRUNS)
    {
        atomic_store (&xrunAtNs[index], at);
        atomic_store (&xrunProcessor[index], programProcessor());
        atomic_store (&xrunOwnProcessor[index], ownProcessor());
    }
    return 0;
}

static void onClientRegistration (const char* name, int registered, void* arg)
{
    (void) arg;
    if (registered && strcmp (name, watchedName) == 0)
    {
        long long expected = 0;
        atomic_compare_exchange_strong (&appearedAtNs, &expected, nowNs());
    }
}

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    jack_default_audio_sample_t* out = jack_port_get_buffer (outPort, n);
    for (jack_nframes_t i = 0; i < n; ++i)
        out[i] = (float) (amplitude * sin (2.0 * M_PI * frequency * (double) (framesPlayed + i) / sampleRate));
    framesPlayed += n;

    if (inPort != NULL && atomic_load (&soundedAtNs) == 0)
    {
        const jack_default_audio_sample_t* in = jack_port_get_buffer (inPort, n);
        for (jack_nframes_t i = 0; i < n; ++i)
            if (fabsf (in[i]) > SOUND_LEVEL)
            {
                atomic_store (&soundedAtNs, nowNs());
                break;
            }
    }

    const int fd = atomic_load (&programSyscallFd);
    const int index = atomic_load (&numPlaces);
    if (fd >= 0 && index < MAX_PLACES)
    {
        programPlacesAtNs[index] = nowNs();
        programPlaces[index] = readSleepPlace (fd);
        atomic_store (&numPlaces, index + 1);
    }
    return 0;
}

/* Opens the syscall file of the watched program's real-time thread once the
   caller has written the program's process id and the thread exists. */
static void findProgramThread (void)
{
    static int pid;
    if (atomic_load (&programSyscallFd) >= 0)
        return;
    if (pid == 0)
        pid = readProgramPid();
    const int tid = pid != 0 ? findRealtimeThread (pid) : 0;
    if (tid != 0)
        atomic_store (&programSyscallFd, openThreadFile (pid, tid, "syscall"));
}

/* The watcher's cycles from `from` to `to` at whose start the program's
   real-time thread slept elsewhere than in its wait for the next cycle; -1
   when it was never looked at. The call it was first so found in goes to
   `call`. */
static int countAsleepCycles (long long from, long long to, long* call)
{
    const int count = atomic_load (&numPlaces);
    *call = -1;
    if (count == 0)
        return -1;
    const SleepPlace usual = usualSleepPlace (programPlaces, count);
    int asleep = 0;
    for (int i = 0; i < count; ++i)
        if (programPlacesAtNs[i] >= from && programPlacesAtNs[i] < to && asleepElsewhere (programPlaces[i], usual))
        {
            if (asleep++ == 0)
                *call = programPlaces[i].call;
        }
    return asleep;
}

/* The scheduler's figures for the real-time thread of process `pid`: the time
   it ran and the time it was runnable but waited for a processor. */
static int readRealtimeThreadTimes (int pid, double* waitMs, double* cpuMs)
{
    char path[320];
    if (! findRealtimeThreadStats (pid, path, sizeof path))
        return 0;
    FILE* f = fopen (path, "r");
    if (f == NULL)
        return 0;
    unsigned long long cpuNs = 0, waitNs = 0;
    const int found = fscanf (f, "%llu %llu", &cpuNs, &waitNs) == 2;
    if (found)
    {
        *cpuMs = (double) cpuNs / 1e6;
        *waitMs = (double) waitNs / 1e6;
    }
    fclose (f);
    return found;
}

/* The sentinels: one per processor, each pinned to its own. */
#define MAX_SENTINELS 256
#define MAX_HOLDS 4096
#define SENTINEL_TICK_NS 1000000LL
static pthread_t sentinels[MAX_SENTINELS];
static int numSentinels;
static atomic_int sentinelsStopping, sentinelFailed;
static long long holdNs; /* a timer this late is a hold: half a period */
static atomic_llong holdFromNs[MAX_HOLDS], holdToNs[MAX_HOLDS];
static atomic_int holdProcessor[MAX_HOLDS];
static atomic_int numHolds;

/* How long the calling thread has waited for a processor in all (ns), from
   its open schedstat file; -1 when it cannot be read. */
static long long ownWaitNs (int fd)
{
    char text[128];
    const ssize_t n = pread (fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = 0;
    unsigned long long running = 0, waiting = 0;
    return sscanf (text, "%llu %llu", &running, &waiting) == 2 ? (long long) waiting : -1;
}

static void* sentinel (void* arg)
{
    const int processor = (int) (intptr_t) arg;
    char path[96];
    snprintf (path, sizeof path, "/proc/self/task/%d/schedstat", (int) gettid());
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    long long waited = fd >= 0 ? ownWaitNs (fd) : -1;
    if (waited < 0)
    {
        atomic_store (&sentinelFailed, 1);
        if (fd >= 0)
            close (fd);
        return NULL;
    }

    struct timespec next;
    clock_gettime (CLOCK_MONOTONIC, &next);
    while (! atomic_load (&sentinelsStopping))
    {
        long long due = (long long) next.tv_sec * 1000000000LL + next.tv_nsec + SENTINEL_TICK_NS;
        next.tv_sec = (time_t) (due / 1000000000LL);
        next.tv_nsec = (long) (due % 1000000000LL);
        while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {}
        const long long now = nowNs();
        const long long waitedNow = ownWaitNs (fd);
        if (waitedNow < 0)
        {
            atomic_store (&sentinelFailed, 1);
            break;
        }
        /* Late by more than it waited for a processor once woken: the timer
           itself came late, so the processor did not run at all. */
        if (now - due - (waitedNow - waited) >= holdNs)
        {
            const int index = atomic_fetch_add (&numHolds, 1);
            if (index < MAX_HOLDS)
            {
                atomic_store (&holdFromNs[index], due);
                atomic_store (&holdToNs[index], now);
                atomic_store (&holdProcessor[index], processor);
            }
        }
        waited = waitedNow;
        if (now - due > SENTINEL_TICK_NS)
            clock_gettime (CLOCK_MONOTONIC, &next); /* no catching up after a hold */
    }
    close (fd);
    return NULL;
}

static void stopSentinels (void)
{
    atomic_store (&sentinelsStopping, 1);
    for (int i = 0; i < numSentinels; ++i)
        pthread_join (sentinels[i], NULL);
    numSentinels = 0;
}

/* One sentinel on every processor this process may run on. */
static int startSentinels (void)
{
    cpu_set_t allowed;
    if (sched_getaffinity (0, sizeof allowed, &allowed) != 0)
        return 0;

    for (int cpu = 0; cpu < CPU_SETSIZE && numSentinels < MAX_SENTINELS; ++cpu)
    {
        if (! CPU_ISSET (cpu, &allowed))
            continue;
        pthread_attr_t attr;
        pthread_attr_init (&attr);
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (cpu, &one);
        const int ok = pthread_attr_setaffinity_np (&attr, sizeof one, &one) == 0
                    && pthread_create (&sentinels[numSentinels], &attr, sentinel, (void*) (intptr_t) cpu) == 0;
        pthread_attr_destroy (&attr);
        if (! ok)
        {
            stopSentinels();
            return 0;
        }
        ++numSentinels;
    }
    return numSentinels > 0;
}

/* The xruns between `from` and `to` that came while the processor that the
   program's real-time thread, or the watcher's (which the program's waits
   for: it plays into the program's input), last ran on was held (any
   processor while either is not known), or within `after` of the hold's end;
   and the held time in between, summed over the processors. */
static int countHeldXruns (long long from, long long to, long long after, double* heldMs)
{
    const int holds = atomic_load (&numHolds) < MAX_HOLDS ? atomic_load (&numHolds) : MAX_HOLDS;
    const int xruns = atomic_load (&numXruns) < MAX_XRUNS ? atomic_load (&numXruns) : MAX_XRUNS;
    long long held = 0;
    for (int h = 0; h < holds; ++h)
    {
        const long long a = atomic_load (&holdFromNs[h]) > from ? atomic_load (&holdFromNs[h]) : from;
        const long long b = atomic_load (&holdToNs[h]) < to ? atomic_load (&holdToNs[h]) : to;
        if (b > a)
            held += b - a;
    }
    *heldMs = (double) held / 1e6;

    int count = 0;
    for (int i = 0; i < xruns; ++i)
    {
        const long long at = atomic_load (&xrunAtNs[i]);
        const int processor = atomic_load (&xrunProcessor[i]), own = atomic_load (&xrunOwnProcessor[i]);
        if (at < from || at >= to)
            continue;
        for (int h = 0; h < holds; ++h)
        {
            const int held = atomic_load (&holdProcessor[h]);
            if ((processor < 0 || own < 0 || processor == held || own == held)
                && at >= atomic_load (&holdFromNs[h]) && at <= atomic_load (&holdToNs[h]) + after)
            {
                ++count;
                break;
            }
        }
    }
    return count;
}

static int countBetween (long long from, long long to, long long* first)
{
    int count = 0;
    const int total = atomic_load (&numXruns) < MAX_XRUNS ? atomic_load (&numXruns) : MAX_XRUNS;
    for (int i = 0; i < total; ++i)
    {
        const long long at = atomic_load (&xrunAtNs[i]);
        if (at >= from && at < to)
        {
            if (count == 0 || at < *first)
                *first = at;
            ++count;
        }
    }
    return count;
}

int main (int argc, char** argv)
{
    const char* inputPort = NULL;
    const char* outputPort = NULL;
    double baselineSeconds = 1.0, watchSeconds = 5.0, waitSeconds = 60.0;

    for (int i = 1; i < argc; ++i)
    {
        if (strcmp (argv[i], "-b") == 0 && i + 1 < argc)      baselineSeconds = atof (argv[++i]);
        else if (strcmp (argv[i], "-w") == 0 && i + 1 < argc) watchSeconds = atof (argv[++i]);
        else if (strcmp (argv[i], "-t") == 0 && i + 1 < argc) waitSeconds = atof (argv[++i]);
        else if (strcmp (argv[i], "-f") == 0 && i + 1 < argc) frequency = atof (argv[++i]);
        else if (strcmp (argv[i], "-a") == 0 && i + 1 < argc) amplitude = atof (argv[++i]);
        else if (strcmp (argv[i], "-P") == 0 && i + 1 < argc) pidFile = argv[++i];
        else if (strcmp (argv[i], "-o") == 0 && i + 1 < argc) outputPort = argv[++i];
        else if (watchedName == NULL)                          watchedName = argv[i];
        else if (inputPort == NULL)                            inputPort = argv[i];
        else { fprintf (stderr, "too many arguments\n"); return 1; }
    }

    if (watchedName == NULL || inputPort == NULL || watchSeconds <= 0.0 || baselineSeconds < 0.0)
    {
        fprintf (stderr, "usage: %s CLIENT INPUT_PORT [-b SEC] [-w SEC] [-o PORT] [-t SEC] [-f HZ] [-a AMP] [-P FILE]\n",
                 argv[0]);
        return 1;
    }

    jack_status_t status;
    client = jack_client_open ("kx_xrun_watch", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "cannot connect to the JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    sampleRate = (double) jack_get_sample_rate (client);
    outPort = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (outputPort != NULL)
        inPort = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    /* Every page written now: none is first touched in the process callback. */
    memset (programPlaces, 0, sizeof programPlaces);
    memset (programPlacesAtNs, 0, sizeof programPlacesAtNs);

    if (outPort == NULL || (outputPort != NULL && inPort == NULL) || jack_set_process_callback (client, process, NULL) != 0
        || jack_set_xrun_callback (client, onXrun, NULL) != 0
        || jack_set_client_registration_callback (client, onClientRegistration, NULL) != 0
        || jack_activate (client) != 0)
    {
        fprintf (stderr, "cannot set up the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    const double periodNs = 1e9 * (double) jack_get_buffer_size (client) / sampleRate;
    holdNs = (long long) (periodNs / 2.0);
    const int watchingHolds = startSentinels();

    /* Ready: the caller starts the watched program once it reads this line. */
    printf ("ready\n");
    fflush (stdout);
    const long long startedAt = nowNs();

    /* The watcher's own real-time thread, from the watched client's appearance on. */
    double ownWaitAtAppearance = -1.0, ownWaitAtEnd = -1.0, ownCpu = 0.0;

    long long connectedAt = 0, watchedTo = 0;
    int listening = 0;
    const long long waitLimit = startedAt + (long long) (waitSeconds * 1e9), watchNs = (long long) (watchSeconds * 1e9);
    for (;;)
    {
        const long long now = nowNs();
        const long long appeared = atomic_load (&appearedAtNs), sounded = atomic_load (&soundedAtNs);

        if (connectedAt == 0 && jack_port_by_name (client, inputPort) != NULL)
            if (jack_connect (client, jack_port_name (outPort), inputPort) == 0)
                connectedAt = nowNs();
        if (outputPort != NULL && connectedAt != 0 && ! listening && jack_port_by_name (client, outputPort) != NULL)
            listening = jack_connect (client, outputPort, jack_port_name (inPort)) == 0;

        if (appeared != 0 && ownWaitAtAppearance < 0.0)
            readRealtimeThreadTimes ((int) getpid(), &ownWaitAtAppearance, &ownCpu);
        if (appeared != 0)
            findProgramThread();

        if (appeared != 0 && now >= appeared + watchNs
            && (outputPort == NULL || (sounded != 0 && now >= sounded + watchNs) || (sounded == 0 && now >= waitLimit)))
        {
            watchedTo = now;
            break;
        }
        if (appeared == 0 && now >= waitLimit)
            break;
        usleep (5000);
    }

    /* Read at once: the program's real-time thread up to the watching time's end. */
    double rtWaitMs = -1.0, rtCpuMs = -1.0;
    if (ownWaitAtAppearance >= 0.0 && ! readRealtimeThreadTimes ((int) getpid(), &ownWaitAtEnd, &ownCpu))
        ownWaitAtEnd = -1.0;

    const int pid = atomic_load (&appearedAtNs) != 0 ? readProgramPid() : 0;
    if (pid != 0 && ! readRealtimeThreadTimes (pid, &rtWaitMs, &rtCpuMs))
        rtWaitMs = rtCpuMs = -1.0;

    jack_deactivate (client);
    stopSentinels();

    const long long appeared = atomic_load (&appearedAtNs);
    long long firstBefore = 0, firstAfter = 0;
    const long long baselineFrom = (appeared != 0 ? appeared : nowNs()) - (long long) (baselineSeconds * 1e9);
    const int before = countBetween (baselineFrom > startedAt ? baselineFrom : startedAt,
                                     appeared != 0 ? appeared : nowNs(), &firstBefore);
    const int after = appeared != 0 ? countBetween (appeared, watchedTo, &firstAfter) : 0;
    const long long sounded = atomic_load (&soundedAtNs);

    printf ("appeared=%d before=%d after=%d first_after_ms=%.1f connected_ms=%.1f sounded_ms=%.1f watched_ms=%.1f",
            appeared != 0, before, after,
            after > 0 ? (double) (firstAfter - appeared) / 1e6 : -1.0,
            appeared != 0 && connectedAt != 0 ? (double) (connectedAt - appeared) / 1e6 : -1.0,
            appeared != 0 && sounded != 0 ? (double) (sounded - appeared) / 1e6 : -1.0,
            appeared != 0 ? (double) (watchedTo - appeared) / 1e6 : -1.0);

    /* Every xrun seen, in ms after the appearance (before it: negative). */
    printf (" at_ms=");
    const int total = atomic_load (&numXruns) < MAX_XRUNS ? atomic_load (&numXruns) : MAX_XRUNS;
    for (int i = 0; i < total; ++i)
        printf ("%s%.0f", i > 0 ? "," : "", (double) (atomic_load (&xrunAtNs[i]) - (appeared != 0 ? appeared : startedAt)) / 1e6);
    printf (" rt_wait_ms=%.1f rt_cpu_ms=%.1f watcher_rt_wait_ms=%.1f", rtWaitMs, rtCpuMs,
            ownWaitAtEnd >= 0.0 ? ownWaitAtEnd - ownWaitAtAppearance : -1.0);

    double heldMs = -1.0;
    const int heldXruns = watchingHolds && ! atomic_load (&sentinelFailed) && appeared != 0
                              ? countHeldXruns (appeared, watchedTo, (long long) (2.0 * periodNs), &heldMs)
                              : -1;
    printf (" held_xruns=%d held_ms=%.1f", heldXruns, heldXruns >= 0 ? heldMs : -1.0);

    long call = -1;
    const int asleep = appeared != 0 ? countAsleepCycles (appeared, watchedTo, &call) : -1;
    printf (" asleep_cycles=%d asleep_call=%ld\n", asleep, call);

    jack_client_close (client);
    return 0;
}
