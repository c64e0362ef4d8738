// The TCP step's use of the runtime's process-wide locks.
#include "net/lookup_locks.h"

#include "platform/threads.h"
#include "runtime/runtime.h"

namespace quarn {

void lock_host_lookup() { platform::critical_section_enter(&host_lookup_lock); }
void unlock_host_lookup() { platform::critical_section_leave(&host_lookup_lock); }
void lock_address_text() { platform::critical_section_enter(&address_text_lock); }
void unlock_address_text() { platform::critical_section_leave(&address_text_lock); }

}  // namespace quarn
