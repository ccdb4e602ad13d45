"""Stacks the microphone frames into their filmstrips."""
MICS = {"dyn57": "mic_sm_57_r_png", "tube67": "mic_r67_r_png", "dyn7": "mic_sm7b_r_png",
        "ribbon": "mic_r121_r_png", "dynr20": "mic_re20_r_png"}


def all_mics(raw, save, load, stack):
    for kind, name in MICS.items():
        save(name, stack([load(raw, f"mic_{kind}/{i:03d}.png") for i in range(45)]))
