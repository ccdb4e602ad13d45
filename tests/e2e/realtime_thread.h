/* The JACK clients of the end-to-end tests: finding a process's real-time
   thread (its JACK process thread, the one thread of the process with a
   real-time scheduling policy), whose scheduler figures tell how long it ran
   and how long it waited for a processor, and where it last ran. */

#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
   (SCHED_FIFO or SCHED_RR: the 41st field); 0 when it has none. */
static int findRealtimeThread (int pid)
{
    char folder[64];
    snprintf (folder, sizeof folder, "/proc/%d/task", pid);
    DIR* dir = opendir (folder);
    if (dir == NULL)
        return 0;

    int found = 0;
    struct dirent* entry;
    while (found == 0 && (entry = readdir (dir)) != NULL)
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int tid = atoi (entry->d_name);
        const long policy = threadStatField (pid, tid, 41);
        if (policy == 1 || policy == 2)
            found = tid;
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
