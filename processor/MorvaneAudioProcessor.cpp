// The product audio processor (filled in by the processor work).
