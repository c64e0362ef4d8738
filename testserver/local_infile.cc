#include "local_infile.h"

#include "session.h"

namespace testd {

bool load_data_local(Session& s, std::string_view, uint16_t) {
  s.send_error({1148, "42000", "The used command is not allowed with this Quarn version"});
  return false;
}

}  // namespace testd
