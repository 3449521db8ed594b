// Gives the precompiled header that the tests above the core share a unit of its own.
