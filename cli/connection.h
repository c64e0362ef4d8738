// Opening a connection with the client's settings. The shell's own connection and the one that
// cancels a running statement (Ctrl-C) are made the same way, with the same credentials.
#pragma once

#include "quarn.h"

// Applies the settings to a new handle; false (with a message on stderr) when one is unusable.
bool configure_connection(QUARN *handle);
// Connects the configured handle; null on failure (the error is in the handle).
QUARN *connect_with_settings(QUARN *handle, const char *database);
