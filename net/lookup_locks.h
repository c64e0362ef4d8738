// The two process-wide locks of the TCP step: host_lookup_lock serialises the resolver and the
// use of its static result, address_text_lock the address-to-text conversion.
#pragma once

namespace quarn {

void lock_host_lookup();
void unlock_host_lookup();
void lock_address_text();
void unlock_address_text();


}  // namespace quarn
