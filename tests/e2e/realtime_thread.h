/* The JACK clients of the end-to-end tests: finding a process's real-time
   thread (its JACK process thread, the one thread of the process with a
   real-time scheduling policy), whose scheduler figures tell how long it ran
   and how long it waited for a processor, where it last ran, and what it
   sleeps in. */

#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Field `number` (counted from 1, as in proc(5)) of the stat file of thread
   `tid` of process `pid`, for a field after the name; -1 when unknown. */
static long threadStatField (int pid, int tid, int number)
{
    char file[96];
    snprintf (file, sizeof file, "/proc/%d/task/%d/stat", pid, tid);
    FILE* f = fopen (file, "r");
    if (f == NULL)
        return -1;
    char text[2048];
    const size_t length = fread (text, 1, sizeof text - 1, f);
    fclose (f);
    text[length] = 0;

    /* The fields after the name's closing parenthesis start with the third
       (the state). */
    char* rest = strrchr (text, ')');
    if (rest == NULL)
        return -1;
    int field = 2;
    char* place = NULL;
    for (char* item = strtok_r (rest + 1, " ", &place); item != NULL; item = strtok_r (NULL, " ", &place))
        if (++field == number)
            return strtol (item, NULL, 10);
    return -1;
}

/* The id of process `pid`'s thread with a real-time scheduling policy
   (SCHED_FIFO or SCHED_RR: the 41st field) and the highest real-time
   priority (the 40th): its audio thread, above the real-time helpers a
   program may run at the lowest priority (the cabinet's IR builder follows
   the audio thread's policy); 0 when it has none. */
static int findRealtimeThread (int pid)
{
    char folder[64];
    snprintf (folder, sizeof folder, "/proc/%d/task", pid);
    DIR* dir = opendir (folder);
    if (dir == NULL)
        return 0;

    int found = 0;
    long highest = 0;
    struct dirent* entry;
    while ((entry = readdir (dir)) != NULL)
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int tid = atoi (entry->d_name);
        const long policy = threadStatField (pid, tid, 41);
        const long priority = threadStatField (pid, tid, 40);
        if ((policy == 1 || policy == 2) && priority > highest)
        {
            found = tid;
            highest = priority;
        }
    }
    closedir (dir);
    return found;
}

/* Writes the path of the schedstat file ("<running ns> <waiting ns> <times
   run>") of process `pid`'s real-time thread into `path`; 0 when it has none. */
static int findRealtimeThreadStats (int pid, char* path, size_t size)
{
    const int tid = findRealtimeThread (pid);
    if (tid == 0)
        return 0;
    snprintf (path, size, "/proc/%d/task/%d/schedstat", pid, tid);
    return 1;
}

/* The processor thread `tid` of process `pid` last ran on (the 39th field);
   -1 when unknown. */
static int lastProcessorOf (int pid, int tid)
{
    return (int) threadStatField (pid, tid, 39);
}

/* Opens file `name` of thread `tid` of process `pid` (/proc/PID/task/TID/NAME)
   for reading; -1 when it cannot. */
static int openThreadFile (int pid, int tid, const char* name)
{
    char path[96];
    snprintf (path, sizeof path, "/proc/%d/task/%d/%s", pid, tid, name);
    return open (path, O_RDONLY | O_CLOEXEC);
}

/* Where a thread sleeps: the system call's number (-1 while the thread runs
   or waits for a processor, sleeps outside a system call - in a page fault -
   or cannot be read) and its first argument (for a futex, the word waited
   on). */
typedef struct
{
    long call;
    unsigned long long argument;
} SleepPlace;

/* Reads where the thread sleeps now from its open syscall file. */
static SleepPlace readSleepPlace (int fd)
{
    SleepPlace place = { -1, 0 };
    char text[256];
    const ssize_t length = fd >= 0 ? pread (fd, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return place;
    text[length] = 0;
    /* "running", or "-1 SP PC" outside a system call, or "NR ARG1 ... SP PC". */
    if (text[0] < '0' || text[0] > '9')
        return place;
    char* end = NULL;
    place.call = strtol (text, &end, 10);
    place.argument = strtoull (end, NULL, 16);
    return place;
}

static int samePlace (SleepPlace a, SleepPlace b)
{
    return a.call == b.call && a.argument == b.argument;
}

/* The place a thread was found asleep in most often among `count` readings:
   for a JACK process thread read at the start of the cycles that run before
   its own, its wait for its next cycle. { -1, 0 } when it was never found
   asleep. */
static SleepPlace usualSleepPlace (const SleepPlace* places, long long count)
{
    enum { KINDS = 16 };
    SleepPlace kinds[KINDS];
    long long counts[KINDS] = { 0 };
    int numKinds = 0;
    for (long long i = 0; i < count; ++i)
    {
        if (places[i].call < 0)
            continue;
        int k = 0;
        while (k < numKinds && ! samePlace (kinds[k], places[i]))
            ++k;
        if (k == numKinds)
        {
            if (numKinds == KINDS)
                continue;
            kinds[numKinds++] = places[i];
        }
        ++counts[k];
    }
    SleepPlace usual = { -1, 0 };
    long long most = 0;
    for (int k = 0; k < numKinds; ++k)
        if (counts[k] > most)
        {
            most = counts[k];
            usual = kinds[k];
        }
    return usual;
}

/* Whether a thread found at `place` slept somewhere other than its `usual`
   place: in its callback, where a real-time thread must never sleep. */
static int asleepElsewhere (SleepPlace place, SleepPlace usual)
{
    return place.call >= 0 && usual.call >= 0 && ! samePlace (place, usual);
}
