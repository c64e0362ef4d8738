// What the library needs of the operating system, in one internal interface. The code above
// platform/ never tests the system with #ifdef; it calls these. platform/posix/ is the stand-in
// for Linux, platform/win32/ makes the real Windows calls.
#pragma once

#include "platform/threads.h"  // thread-local storage, critical sections, events, run-once
#include "platform/system.h"   // clocks, sleep, environment, registry, directories, code page
#include "platform/files.h"    // files, streams, directory listings
#include "platform/sockets.h"  // BSD/Winsock sockets
#include "platform/pipes.h"    // named-pipe client
#include "platform/shm.h"      // named events and file mappings
#include "platform/memory.h"   // large blocks mapped straight from the system
