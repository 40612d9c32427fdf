// Keeps the services target valid while it has no other sources.
