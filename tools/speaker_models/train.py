#!/usr/bin/env python3
"""Trains the four speaker-dynamics networks and writes them as model files.

    nice -n 10 python3 train.py            # writes the four .json files and
                                           # the reference fixture beside them

Each network is one LSTM layer (20 or 12 units, one input) and one dense
output unit, trained to turn a signal into the reference of loudspeaker.py:
the signal that, through the small-signal loudspeaker of the cabinet's
impulse response, sounds like the large-signal loudspeaker driven hard.
Training runs at 96 kHz and at 88.2 kHz, the rates at which the program runs
the networks.  Everything is seeded: the same versions of torch and numpy on
the same kind of machine write the same files.
"""

import argparse
import copy
import json
import math
import os
import sys
import time

import numpy as np
import torch

import loudspeaker

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SEQUENCE = 8192          # samples per training chunk (the files' "in_shape")
CHUNKS = 4               # sequences per training row; the state runs on across them
STEP = 2048              # samples per weight update (truncated back-propagation)
WARM_UP = 1024           # samples at the start of a row run without learning
SEED = 20240611
# The program raises every network's output by 1.2 dB (1.148154); the files
# carry the dense layer that much lower, so that a quiet signal passes the
# network's path at unity.
PROGRAM_OUTPUT_GAIN = 1.148154

MODELS = [
    # file name, units, training rate, the network it starts from, share of --passes
    ("Brixd_LSTM12.json", 12, 96000.0, None, 1.0),
    ("Brixd_LSTM20.json", 20, 96000.0, "Brixd_LSTM12.json", 0.25),
    ("Brixd_LSTM12_88k.json", 12, 88200.0, "Brixd_LSTM12.json", 0.35),
    ("Brixd_LSTM20_88k.json", 20, 88200.0, "Brixd_LSTM20.json", 0.2),
]


# ---------------------------------------------------------------- signals --

def _envelope(length, rate, rng, attack_s, decay_s):
    t = np.arange(length) / rate
    attack = np.minimum(t / attack_s, 1.0)
    return attack * np.exp(-t / decay_s)


def _event(length, rate, rng):
    """One guitar-like event starting at sample 0, peak 1: a plucked note or
    chord (decaying harmonics), a held sine or a burst of coloured noise."""
    t = np.arange(length) / rate
    kind = rng.choice(4, p=[0.3, 0.15, 0.4, 0.15])
    if kind <= 1:
        notes = 1 if kind == 0 else rng.integers(3, 6)
        out = np.zeros(length)
        for _ in range(notes):
            f0 = 82.4 * 2.0 ** (rng.uniform(0.0, 36.0) / 12.0)
            decay = rng.uniform(0.15, 1.5)
            for k in range(1, 30):
                f = f0 * k
                if f > 8000.0:
                    break
                amp = rng.uniform(0.3, 1.0) / k ** rng.uniform(0.8, 1.6)
                out += amp * np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) \
                    * np.exp(-t * k ** 0.5 / decay)
        out *= np.minimum(t / 0.002, 1.0)
    elif kind == 2:
        f = 30.0 * 2.0 ** rng.uniform(0.0, 5.5)
        out = np.sin(2 * np.pi * f * t) * _envelope(length, rate, rng, rng.uniform(0.002, 0.05), rng.uniform(0.1, 2.0))
    else:
        noise = rng.standard_normal(length)
        # Coloured noise: one-pole low-pass between 200 Hz and 6 kHz.
        corner = 200.0 * 30.0 ** rng.uniform()
        a = math.exp(-2 * math.pi * corner / rate)
        out = np.empty(length)
        state = 0.0
        for n in range(length):
            state = a * state + (1.0 - a) * noise[n]
            out[n] = state
        out *= _envelope(length, rate, rng, 0.005, rng.uniform(0.05, 0.5))
    peak = np.max(np.abs(out))
    return out / peak if peak > 0 else out


def make_rows(count, rate, rng):
    """Training input: each row a few overlapping events at levels spread from
    near silence (-45 dBFS) to well past full drive (+14 dBFS)."""
    length = SEQUENCE * CHUNKS
    rows = np.zeros((count, length))
    for r in range(count):
        onset = 0
        while onset < length:
            level_db = rng.uniform(-45.0, 14.0)
            rows[r, onset:] += 10.0 ** (level_db / 20.0) * _event(length - onset, rate, rng)
            onset += int(rng.uniform(0.05, 0.4) * rate)
    return rows


# ---------------------------------------------------------------- network --

class SpeakerNet(torch.nn.Module):
    def __init__(self, units):
        super().__init__()
        self.lstm = torch.nn.LSTM(1, units, batch_first=True)
        self.dense = torch.nn.Linear(units, 1)
        self.start_near_identity()

    def start_near_identity(self):
        """Unit 0 starts as a pass-through (input and output gates open, no
        memory, a small candidate weight undone by the dense layer); the
        others start as leaky integrators of the input with time constants
        from a few samples to about 30 ms, much as a cone's excursion follows
        the voltage, and are not heard yet.  Training then only has to learn
        what the loudspeaker changes, and the network is the identity near
        silence from the start."""
        n = self.lstm.hidden_size
        with torch.no_grad():
            for p in self.lstm.parameters():
                p.mul_(0.3)
            self.dense.weight.zero_()
            self.dense.bias.zero_()
            ih, hh = self.lstm.weight_ih_l0, self.lstm.weight_hh_l0
            b_ih, b_hh = self.lstm.bias_ih_l0, self.lstm.bias_hh_l0
            b_hh.zero_()
            hh.mul_(0.1)
            hh[0::n].zero_()
            ih[0, 0], b_ih[0] = 0.0, 6.0               # input gate open
            ih[n, 0], b_ih[n] = 0.0, -6.0              # forget gate shut
            ih[2 * n, 0], b_ih[2 * n] = 0.1, 0.0       # candidate: 0.1 x
            ih[3 * n, 0], b_ih[3 * n] = 0.0, 6.0       # output gate open
            self.dense.weight[0, 0] = 1.0 / (0.1 * (1.0 / (1.0 + math.exp(-6.0))) ** 2)
            for k in range(1, n):
                forget_bias = 2.0 + 6.0 * (k - 1) / max(n - 2, 1)
                leak = 1.0 / (1.0 + math.exp(forget_bias))
                ih[k, 0], b_ih[k] = 0.0, 4.0
                ih[n + k, 0], b_ih[n + k] = 0.0, forget_bias
                ih[2 * n + k, 0], b_ih[2 * n + k] = (4.0 if k % 2 else -4.0) * leak, 0.0
                ih[3 * n + k, 0], b_ih[3 * n + k] = 0.0, 4.0

    def start_as_excursion_limiter(self, rate, bands=((80.0, 0.4), (200.0, 0.9)), linear_scale=0.05):
        """Sets units 1 to 4 to a two-band excursion limiter, the shape of
        what the loudspeaker does: for each band a pair of leaky integrators
        follows the low-passed signal (as the cone's excursion follows the
        voltage below and around its resonance), one scaled to saturate at
        the band's limit k, one small enough to stay linear; the dense layer
        adds k tanh(low / k) - low to the pass-through.  Near silence the two
        cancel; driven hard, the low band is held at its limit while the
        middle passes."""
        n = self.lstm.hidden_size
        big = 8.0
        gate = 1.0 / (1.0 + math.exp(-big))
        with torch.no_grad():
            ih, hh, b_ih = self.lstm.weight_ih_l0, self.lstm.weight_hh_l0, self.lstm.bias_ih_l0
            for j, (corner, limit) in enumerate(bands):
                leak = 1.0 - math.exp(-2.0 * math.pi * corner / rate)
                forget_bias = math.log((1.0 - leak) / leak)
                for unit, scale in ((1 + 2 * j, 1.0 / limit), (2 + 2 * j, linear_scale)):
                    rows = [unit, n + unit, 2 * n + unit, 3 * n + unit]
                    hh[rows] = 0.0
                    ih[rows, 0] = 0.0
                    b_ih[rows] = torch.tensor([big, forget_bias, 0.0, big], dtype=b_ih.dtype)
                    ih[2 * n + unit, 0] = scale * leak / gate   # cell gain 'scale' at low frequencies
                self.dense.weight[0, 1 + 2 * j] = limit / gate
                self.dense.weight[0, 2 + 2 * j] = -1.0 / (linear_scale * gate)

    def forward(self, x, state=None):
        h, state = self.lstm(x, state)
        return self.dense(h), state


# Mean square of a sine at -45 dBFS: rows quieter than this weigh as much as it.
QUIET_FLOOR = 0.5 * 10.0 ** (-45.0 / 10.0)


def grown_from(small, units):
    """A network of `units` units that computes exactly what `small` does:
    its units come first, the new ones start as leaky integrators that are
    not heard and do not feed the old ones."""
    net = SpeakerNet(units)
    m, n = small.lstm.hidden_size, units
    with torch.no_grad():
        for g in range(4):
            rows_new, rows_old = slice(g * n, g * n + m), slice(g * m, (g + 1) * m)
            net.lstm.weight_ih_l0[rows_new] = small.lstm.weight_ih_l0[rows_old]
            net.lstm.weight_hh_l0[rows_new] = 0.0
            net.lstm.weight_hh_l0[rows_new, :m] = small.lstm.weight_hh_l0[rows_old]
            net.lstm.bias_ih_l0[rows_new] = small.lstm.bias_ih_l0[rows_old]
            net.lstm.bias_hh_l0[rows_new] = small.lstm.bias_hh_l0[rows_old]
        net.dense.weight.zero_()
        net.dense.weight[0, :m] = small.dense.weight[0]
        net.dense.bias.copy_(small.dense.bias)
    return net


def remove_rest_offset(net, rate):
    """Moves the dense bias so that silence in gives silence out."""
    with torch.no_grad():
        out, _ = net(torch.zeros(1, int(0.3 * rate), 1))
        net.dense.bias -= out[0, -1, 0]


def correction_error(output, target, signal):
    """Error relative to what the loudspeaker changes (target - input), plus
    a hundredth of the signal and a floor: loud rows are judged by how well
    the network follows the change, quiet rows by how well it passes the
    signal, so the network stays linear near silence."""
    error = torch.mean((output - target) ** 2, dim=(1, 2))
    change = torch.mean((target - signal) ** 2, dim=(1, 2))
    energy = torch.mean(target ** 2, dim=(1, 2))
    return torch.mean(error / (change + 0.01 * energy + QUIET_FLOOR))


def keep_units(net, units):
    """A function that puts back the weights of `units` (rows of every LSTM
    gate, their dense weights) as they are now: those units stay as set."""
    n = net.lstm.hidden_size
    rows = [g * n + u for g in range(4) for u in units]
    lstm = [(p, p.detach()[rows].clone()) for p in
            (net.lstm.weight_ih_l0, net.lstm.weight_hh_l0, net.lstm.bias_ih_l0, net.lstm.bias_hh_l0)]
    dense = net.dense.weight.detach()[0, units].clone()

    def restore():
        with torch.no_grad():
            for p, saved in lstm:
                p[rows] = saved
            net.dense.weight[0, units] = dense
    return restore


def train(net, inputs, targets, passes, learning_rate, rng, batch=64, log=None, after_step=None):
    """Truncated back-propagation through time: each pass runs a batch of
    rows from their start, in pieces of STEP samples, the state carried on
    from piece to piece and the weights updated after each."""
    steps_per_row = inputs.shape[1] // STEP
    optimiser = torch.optim.Adam(net.parameters(), lr=learning_rate)
    schedule = torch.optim.lr_scheduler.CosineAnnealingLR(optimiser, passes * steps_per_row, learning_rate * 0.05)
    x_all = torch.tensor(inputs, dtype=torch.float32).unsqueeze(-1)
    y_all = torch.tensor(targets, dtype=torch.float32).unsqueeze(-1)
    for p in range(passes):
        rows = torch.tensor(rng.choice(len(inputs), size=batch, replace=False))
        x_rows, y_rows = x_all[rows], y_all[rows]
        with torch.no_grad():
            _, state = net(x_rows[:, :WARM_UP])
        total = 0.0
        for c in range(steps_per_row):
            start = WARM_UP + c * STEP
            if start + STEP > inputs.shape[1]:
                break
            out, state = net(x_rows[:, start:start + STEP], state)
            loss = correction_error(out, y_rows[:, start:start + STEP], x_rows[:, start:start + STEP])
            optimiser.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            optimiser.step()
            schedule.step()
            if after_step:
                after_step()
            state = tuple(s.detach() for s in state)
            total += loss.item()
        if log:
            log(f"  pass {p:3d}  loss {total / steps_per_row:.5f}")


# --------------------------------------------------------------- the files --

def to_file_layout(net, units):
    """The model-file layout: Keras-style LSTM weights (kernel 1 x 4N,
    recurrent kernel N x 4N, bias 4N, gate blocks input, forget, candidate,
    output) and the dense layer (kernel N x 1, bias 1)."""
    w_ih = net.lstm.weight_ih_l0.detach().double().numpy()     # 4N x 1, gates i f g o
    w_hh = net.lstm.weight_hh_l0.detach().double().numpy()     # 4N x N
    bias = (net.lstm.bias_ih_l0 + net.lstm.bias_hh_l0).detach().double().numpy()
    dense_w = net.dense.weight.detach().double().numpy() / PROGRAM_OUTPUT_GAIN   # 1 x N
    dense_b = net.dense.bias.detach().double().numpy() / PROGRAM_OUTPUT_GAIN
    f32 = lambda a: [float(np.float32(v)) for v in a]
    return {
        "in_shape": [None, SEQUENCE, 1],
        "layers": [
            {
                "type": "lstm",
                "activation": "tanh",
                "shape": [None, SEQUENCE, units],
                "weights": [
                    [f32(w_ih[:, 0])],
                    [f32(w_hh[:, j]) for j in range(units)],
                    f32(bias),
                ],
            },
            {
                "type": "dense",
                "activation": "",
                "shape": [None, SEQUENCE, 1],
                "weights": [
                    [[float(np.float32(dense_w[0, k]))] for k in range(units)],
                    f32(dense_b),
                ],
            },
        ],
    }


def forward_from_file(model, samples):
    """The reference forward pass, in double precision, straight from the
    file layout: what the program's network must reproduce."""
    lstm, dense = model["layers"]
    kernel = np.array(lstm["weights"][0][0])
    recurrent = np.array(lstm["weights"][1])
    bias = np.array(lstm["weights"][2])
    dense_w = np.array([row[0] for row in dense["weights"][0]])
    dense_b = dense["weights"][1][0]
    n = len(dense_w)
    h = np.zeros(n)
    c = np.zeros(n)
    sigmoid = lambda z: 1.0 / (1.0 + np.exp(-z))
    out = []
    for x in samples:
        z = kernel * x + h @ recurrent + bias
        i, f, g, o = sigmoid(z[:n]), sigmoid(z[n:2 * n]), np.tanh(z[2 * n:3 * n]), sigmoid(z[3 * n:])
        c = f * c + i * g
        h = o * np.tanh(c)
        out.append(float(dense_w @ h + dense_b))
    return np.array(out)


def write_model(model, path):
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(model, indent=4))   # no newline after the closing brace


def fixture_input(length=512, rate=96000.0):
    """A fixed test input: a loud 110 Hz tone with a 1.3 kHz partial and a
    decaying tail, reaching past full scale."""
    t = np.arange(length) / rate
    return 1.5 * np.sin(2 * np.pi * 110 * t) * np.exp(-t * 20) + 0.3 * np.sin(2 * np.pi * 1300 * t)


def sine_gain_db(model, frequency, level_db, rate, seconds=0.12):
    t = np.arange(int(seconds * rate)) / rate
    x = 10 ** (level_db / 20) * np.sin(2 * np.pi * frequency * t)
    y = forward_from_file(model, x)
    half = len(x) // 2
    return 20 * np.log10(np.sqrt(np.mean(y[half:] ** 2)) / np.sqrt(np.mean(x[half:] ** 2)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=128, help="training rows per rate")
    parser.add_argument("--passes", type=int, default=20, help="training passes of the first network; the others are refined from it")
    parser.add_argument("--learning-rate", type=float, default=1e-3, help="Adam's step size")
    parser.add_argument("--only", help="train only the model files whose name contains this")
    parser.add_argument("--out", default=os.path.join(REPO, "resources", "speaker_models"), help="folder for the model files")
    parser.add_argument("--fixture", default=os.path.join(REPO, "dsp", "cabinet", "speaker", "tests", "forward_reference.json"),
                        help="reference forward pass of every written file, for the program's tests")
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"), help="folder for the simulated training data")
    args = parser.parse_args()

    torch.set_num_threads(2)   # the build machine is shared
    torch.manual_seed(SEED)
    log = lambda s: print(s, flush=True)
    fixture = {"input": [float(np.float32(v)) for v in fixture_input()], "models": {}}
    trained = {}

    for name, units, rate, start_from, share in MODELS:
        if args.only and args.only not in name:
            continue
        rng = np.random.default_rng([SEED, int(rate)])
        os.makedirs(args.cache, exist_ok=True)
        data_path = os.path.join(args.cache, f"reference_{int(rate)}_{args.rows}.npz")
        if os.path.exists(data_path):
            data = np.load(data_path)
            inputs, targets = data["inputs"], data["targets"]
        else:
            began = time.time()
            inputs = make_rows(args.rows, rate, rng)
            targets = loudspeaker.reference(inputs, rate)
            np.savez(data_path, inputs=inputs, targets=targets)
            log(f"reference at {rate:.0f} Hz: {args.rows} rows in {time.time() - began:.0f} s")

        # The 20-unit networks grow from the 12-unit ones, the 88.2 kHz
        # networks start from their 96 kHz twins (the same loudspeaker at a
        # 9 % slower clock).
        if start_from is None:
            net = SpeakerNet(units)
            net.start_as_excursion_limiter(rate)
        else:
            twin = trained[start_from]
            if twin.lstm.hidden_size != units:
                net = grown_from(twin, units)
            else:
                net = copy.deepcopy(twin)
                net.start_as_excursion_limiter(rate)   # its integrators at this rate
        passes = max(int(round(args.passes * share)), 1)
        began = time.time()
        log(f"{name}: {units} units at {rate:.0f} Hz, {passes} passes")
        # The pass-through and the excursion limiter (units 0 to 4) stay as
        # designed; training teaches the other units what is left.
        train(net, inputs, targets, passes, args.learning_rate,
              np.random.default_rng([SEED, units, int(rate)]), log=log, after_step=keep_units(net, list(range(5))))
        remove_rest_offset(net, rate)
        trained[name] = net
        log(f"  trained in {time.time() - began:.0f} s")

        model = to_file_layout(net, units)
        write_model(model, os.path.join(args.out, name))
        fixture["models"][name] = [float(v) for v in forward_from_file(model, fixture["input"])]
        for f in (60.0, 100.0, 1000.0):
            gains = [sine_gain_db(model, f, level, rate) + 20 * math.log10(PROGRAM_OUTPUT_GAIN) for level in (-60, -40, -12, 0, 6, 12)]
            log(f"  {f:.0f} Hz gain dB at -60/-40/-12/0/+6/+12 dBFS: " + " ".join(f"{g:+.2f}" for g in gains))

    with open(args.fixture, "w", encoding="utf-8") as f:
        json.dump(fixture, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    sys.exit(main())
