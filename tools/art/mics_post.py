"""Stacks the microphone frames into their filmstrips."""
MICS = {"dyn57": "mic_sm_57_r_png", "tube67": "mic_r67_r_png", "dyn7": "mic_sm7b_r_png",
        "ribbon": "mic_r121_r_png", "dynr20": "mic_re20_r_png"}


FRAMES = {"dyn57": (880, 256), "tube67": (300, 820), "dyn7": (700, 450), "ribbon": (300, 820), "dynr20": (880, 256)}


def all_mics(raw, save, load, stack):
    from PIL import Image
    for kind, name in MICS.items():
        size = FRAMES[kind]
        frames = [load(raw, f"mic_{kind}/{i:03d}.png") for i in range(45)]
        frames = [f if f.size == size else f.resize(size, Image.LANCZOS) for f in frames]
        save(name, stack(frames))
