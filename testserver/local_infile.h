// LOAD DATA LOCAL INFILE: asks the client for the file, reads the upload and inserts the rows.
#pragma once

#include <cstdint>
#include <string_view>

namespace testd {

class Session;

bool load_data_local(Session& s, std::string_view sql, uint16_t extra_status);

}  // namespace testd
