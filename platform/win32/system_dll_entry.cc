// The DLL entry point: hands process and thread attach and detach to the runtime, and always
// reports success.
#include <windows.h>

#include "runtime/library_load.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      quarn::library_process_attach();
      break;
    case DLL_PROCESS_DETACH:
      quarn::library_process_detach();
      break;
    case DLL_THREAD_ATTACH:
      quarn::library_thread_attach();
      break;
    case DLL_THREAD_DETACH:
      quarn::library_thread_detach();
      break;
    default:
      break;
  }
  return TRUE;
}
