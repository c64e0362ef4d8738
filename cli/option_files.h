// The option files the library's loader reads for this program, in its order, for --help.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> option_file_list();
