#pragma once

#include <string>

// Asks for a password on the terminal with echo switched off; false when there is no terminal.
bool read_password(const char *prompt, std::string *password);
