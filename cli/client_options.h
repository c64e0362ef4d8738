// The quarn client's options: the table handed to the library's parser and the values it sets.
#pragma once

#include <string>

#include "quarn.h"

struct ClientSettings {
  char *host = nullptr;
  uint32_t port = 0;
  char *user = nullptr;
  std::string password;
  bool password_given = false;   // --password or -p appeared
  bool password_prompt = false;  // ... without a value: ask on the terminal
  char *database = nullptr;
  char *protocol = nullptr;
  xo_bool compress = 0;
  xo_bool local_infile = 0;
  char *execute = nullptr;
  xo_bool batch = 0;
  xo_bool table = 0;
  xo_bool vertical = 0;
  xo_bool raw = 0;
  xo_bool quick = 0;
  xo_bool force = 0;
  xo_bool show_warnings = 0;
  xo_bool no_history = 0;
  xo_bool skip_column_names = 0;
  bool reconnect = false;
  bool reconnect_given = false;  // --reconnect or --skip-reconnect appeared
  char *prompt = nullptr;
  bool pager_given = false;
  std::string pager;  // --pager's command, else $PAGER
  uint32_t connect_timeout = 0;
  char *init_command = nullptr;
  char *default_character_set = nullptr;
  char *ssl_ca = nullptr;
  char *ssl_capath = nullptr;
  char *ssl_cert = nullptr;
  char *ssl_key = nullptr;
  char *ssl_cipher = nullptr;
  xo_bool ssl_verify_server_cert = 0;
  char *ssl_mode = nullptr;
  bool help = false;
  bool version = false;
};

extern ClientSettings settings;

// Parses the (option-file extended) argument vector; 0 on success, else the parser's code.
int parse_client_options(int *argc, char ***argv);
void print_usage(const char *program);
