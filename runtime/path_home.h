// The runtime state the file-name functions read: the home directory in canonical form (set
// by xo_init from "HOME"), or null.
#pragma once

extern "C" {
extern char *home_dir;
}
