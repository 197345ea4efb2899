// Keeps a support library valid while it has no sources of its own.
