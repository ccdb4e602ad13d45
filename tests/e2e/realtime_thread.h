/* The JACK clients of the end-to-end tests: finding a process's real-time
   thread (its JACK process thread, the one thread of the process with a
   real-time scheduling policy), whose scheduler figures tell how long it ran
   and how long it waited for a processor. */

#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Writes the path of the schedstat file ("<running ns> <waiting ns> <times
   run>") of process `pid`'s thread with a real-time scheduling policy
   (SCHED_FIFO or SCHED_RR) into `path`; 0 when it has none. */
static int findRealtimeThreadStats (int pid, char* path, size_t size)
{
    char folder[64];
    snprintf (folder, sizeof folder, "/proc/%d/task", pid);
    DIR* dir = opendir (folder);
    if (dir == NULL)
        return 0;

    int found = 0;
    struct dirent* entry;
    while (! found && (entry = readdir (dir)) != NULL)
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;

        char file[320];
        snprintf (file, sizeof file, "/proc/%d/task/%s/stat", pid, entry->d_name);
        FILE* f = fopen (file, "r");
        if (f == NULL)
            continue;
        char text[2048];
        const size_t length = fread (text, 1, sizeof text - 1, f);
        fclose (f);
        text[length] = 0;

        /* The fields after the name's closing parenthesis start with the
           third (the state); the scheduling policy is the 41st. */
        char* rest = strrchr (text, ')');
        if (rest == NULL)
            continue;
        int field = 2;
        unsigned long policy = 0;
        for (char* item = strtok (rest + 1, " "); item != NULL; item = strtok (NULL, " "))
            if (++field == 41)
            {
                policy = strtoul (item, NULL, 10);
                break;
            }
        if (policy == 1 || policy == 2)
        {
            snprintf (path, size, "/proc/%d/task/%s/schedstat", pid, entry->d_name);
            found = 1;
        }
    }
    closedir (dir);
    return found;
}
