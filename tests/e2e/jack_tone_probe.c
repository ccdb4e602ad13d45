/* jack_tone_probe: plays a sine into one JACK port and measures what comes back
   on up to two others.

     jack_tone_probe SEND_TO RECEIVE_FROM [RECEIVE_FROM_2] [options]
       -f HZ      tone frequency (default 750: four cycles per 256-sample period at 48 kHz)
       -a AMP     tone amplitude, linear (default 0.25)
       -s SEC     total playing time (default 3.0)
       -m SEC     measuring time at the end (default 1.0)

   The received signal is measured period by period: the tone's amplitude (a
   one-bin DFT) and the residual left after removing it.  The medians over the
   measuring time are reported, so that a period lost to an xrun on a busy
   machine does not bias the result.  One line per received port:
     port=<name> tone=<median amplitude> residual=<median RMS beside the tone>
       gain_db=<tone / sent, in dB> periods=<measured> outliers=<periods off the median by over 0.5 dB>
       xruns=<xruns JACK reported while measuring>
   Exit status 0 when the client ran, 1 on any JACK error. */

#include <jack/jack.h>

#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_INPUTS 2

static jack_client_t* client;
static jack_port_t* outPort;
static jack_port_t* inPorts[MAX_INPUTS];
static int numInputs;

static double frequency = 750.0;
static double amplitude = 0.25;
static double sampleRate;
static atomic_llong framesPlayed;
static long long measureFrom, measureTo;

#define MAX_PERIODS 4096

/* Per measured period: tone amplitude and residual RMS (written by the process
   callback, read by main after the client is deactivated). */
static double toneOf[MAX_INPUTS][MAX_PERIODS], residualOf[MAX_INPUTS][MAX_PERIODS];
static atomic_int periodsMeasured;
static atomic_int xrunsWhileMeasuring;

static int onXrun (void* arg)
{
    (void) arg;
    const long long at = atomic_load (&framesPlayed);
    if (at >= measureFrom && at < measureTo)
        atomic_fetch_add (&xrunsWhileMeasuring, 1);
    return 0;
}

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    const long long start = atomic_load (&framesPlayed);
    jack_default_audio_sample_t* out = jack_port_get_buffer (outPort, n);

    for (jack_nframes_t i = 0; i < n; ++i)
        out[i] = (float) (amplitude * sin (2.0 * M_PI * frequency * (double) (start + i) / sampleRate));

    const int period = atomic_load (&periodsMeasured);

    if (start >= measureFrom && start + n <= measureTo && period < MAX_PERIODS && n > 0)
    {
        for (int p = 0; p < numInputs; ++p)
        {
            const jack_default_audio_sample_t* in = jack_port_get_buffer (inPorts[p], n);
            double squares = 0.0, re = 0.0, im = 0.0;

            for (jack_nframes_t i = 0; i < n; ++i)
            {
                const double x = in[i];
                const double phase = 2.0 * M_PI * frequency * (double) (start + i) / sampleRate;
                squares += x * x;
                re += x * cos (phase);
                im += x * sin (phase);
            }

            const double tone = 2.0 * sqrt (re * re + im * im) / (double) n;
            const double rest = squares / (double) n - 0.5 * tone * tone;
            toneOf[p][period] = tone;
            residualOf[p][period] = rest > 0.0 ? sqrt (rest) : 0.0;
        }

        atomic_store (&periodsMeasured, period + 1);
    }

    atomic_store (&framesPlayed, start + n);
    return 0;
}

static int compareDoubles (const void* a, const void* b)
{
    const double x = *(const double*) a, y = *(const double*) b;
    return (x > y) - (x < y);
}

static double median (double* values, int count)
{
    qsort (values, (size_t) count, sizeof (double), compareDoubles);
    return count % 2 ? values[count / 2] : 0.5 * (values[count / 2 - 1] + values[count / 2]);
}

int main (int argc, char** argv)
{
    const char* targets[1 + MAX_INPUTS] = { 0 };
    int numTargets = 0;
    double seconds = 3.0, measureSeconds = 1.0;

    for (int i = 1; i < argc; ++i)
    {
        if (strcmp (argv[i], "-f") == 0 && i + 1 < argc)      frequency = atof (argv[++i]);
        else if (strcmp (argv[i], "-a") == 0 && i + 1 < argc) amplitude = atof (argv[++i]);
        else if (strcmp (argv[i], "-s") == 0 && i + 1 < argc) seconds = atof (argv[++i]);
        else if (strcmp (argv[i], "-m") == 0 && i + 1 < argc) measureSeconds = atof (argv[++i]);
        else if (numTargets < 1 + MAX_INPUTS)                  targets[numTargets++] = argv[i];
        else { fprintf (stderr, "too many ports\n"); return 1; }
    }

    if (numTargets < 2 || measureSeconds <= 0.0 || seconds < measureSeconds)
    {
        fprintf (stderr, "usage: %s SEND_TO RECEIVE_FROM [RECEIVE_FROM_2] [-f HZ] [-a AMP] [-s SEC] [-m SEC]\n", argv[0]);
        return 1;
    }

    numInputs = numTargets - 1;

    jack_status_t status;
    client = jack_client_open ("kx_tone_probe", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "cannot connect to the JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    sampleRate = (double) jack_get_sample_rate (client);
    measureTo = (long long) (seconds * sampleRate);
    measureFrom = measureTo - (long long) (measureSeconds * sampleRate);

    outPort = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (int p = 0; p < numInputs; ++p)
    {
        char name[16];
        snprintf (name, sizeof name, "in_%d", p + 1);
        inPorts[p] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    if (outPort == NULL || jack_set_process_callback (client, process, NULL) != 0
        || jack_set_xrun_callback (client, onXrun, NULL) != 0 || jack_activate (client) != 0)
    {
        fprintf (stderr, "cannot set up the JACK client\n");
        jack_client_close (client);
        return 1;
    }

    int failed = jack_connect (client, jack_port_name (outPort), targets[0]) != 0;
    for (int p = 0; p < numInputs; ++p)
        failed |= jack_connect (client, targets[1 + p], jack_port_name (inPorts[p])) != 0;

    if (failed)
    {
        fprintf (stderr, "cannot connect the probe to %s\n", targets[0]);
        jack_client_close (client);
        return 1;
    }

    /* Wait for the measuring window to pass, with a generous bound. */
    const long long limitMs = (long long) (seconds * 1000.0) * 4 + 5000;
    for (long long waited = 0; atomic_load (&framesPlayed) < measureTo && waited < limitMs; waited += 10)
        usleep (10000);

    jack_deactivate (client);

    const int periods = atomic_load (&periodsMeasured);
    if (periods == 0)
    {
        fprintf (stderr, "no periods were measured\n");
        jack_client_close (client);
        return 1;
    }

    for (int p = 0; p < numInputs; ++p)
    {
        const double tone = median (toneOf[p], periods);
        const double residual = median (residualOf[p], periods);
        int outliers = 0;

        for (int i = 0; i < periods; ++i)
            if (tone <= 0.0 || toneOf[p][i] <= 0.0 || fabs (20.0 * log10 (toneOf[p][i] / tone)) > 0.5)
                ++outliers;

        const double gainDb = tone > 0.0 ? 20.0 * log10 (tone / amplitude) : -999.0;
        printf ("port=%s tone=%.6f residual=%.6f gain_db=%.4f periods=%d outliers=%d xruns=%d\n",
                targets[1 + p], tone, residual, gainDb, periods, outliers, atomic_load (&xrunsWhileMeasuring));
    }

    jack_client_close (client);
    return 0;
}
