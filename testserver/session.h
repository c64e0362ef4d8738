// One client connection: the handshake, then one command exchange after another until the
// client quits or the connection breaks. Runs on its own thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "packet_channel.h"
#include "prepared.h"
#include "replies.h"
#include "server_state.h"

namespace testd {

class SqlSession;

class Session {
 public:
  Session(ServerState& server, int fd);
  // A connection over the shared-memory channel.
  Session(ServerState& server, std::unique_ptr<class SharedMemoryStream> stream);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  void run();

  // Reply helpers used by every command handler.
  ReplyFormat format() const;
  uint16_t status() const;
  bool send_ok(OkInfo ok, uint16_t extra_status = 0);
  bool send_error(const ServerError& e);
  bool send_eof(uint16_t extra_status = 0, uint16_t warnings = 0);
  // A complete text result set (header, definitions, rows, end); honours close-after-rows.
  bool send_text_result(const std::vector<ColumnDef>& columns,
                        const std::vector<std::vector<std::optional<std::string>>>& rows,
                        uint16_t extra_status = 0);
  bool send_result_header(const std::vector<ColumnDef>& columns, uint16_t extra_status = 0);
  // Counts a row against the close-after-rows fault; false once the connection was closed.
  bool row_allowed();
  bool rows_limited() const { return rows_left_ >= 0; }

  PacketChannel& channel() { return chan_; }
  ServerState& server() { return server_; }
  uint32_t id() const { return entry_->id; }
  SessionEntry& entry() { return *entry_; }
  const std::string& user() const { return user_; }
  const std::string& database() const { return db_; }
  void set_database(const std::string& db);
  uint16_t charset() const { return charset_; }
  void set_charset(uint16_t number) { charset_ = number; }
  uint32_t client_capabilities() const { return client_caps_; }
  bool multi_statements() const { return multi_statements_; }
  bool autocommit() const { return autocommit_; }
  void set_autocommit(bool on) { autocommit_ = on; }
  SqlSession& sql() { return *sql_; }
  void arm_faults(const FaultPlan& f) {
    pending_ = f;
    pending_armed_ = true;
  }
  void set_next_reply(std::string payload) { next_reply_ = std::move(payload); }
  uint16_t warnings_for_next_ok = 0;
  bool binary_results = false;
  std::string sql_mode;
  struct Warning {
    std::string level;
    uint16_t code;
    std::string message;
  };
  std::vector<Warning> warnings;      // of the last statement that had any, for SHOW WARNINGS
  bool no_backslash_escapes() const;  // results of a prepared statement the server answers itself

 private:
  bool handshake();
  bool authenticate(const Account* account, std::string_view answer, bool secure);
  void apply_pending_faults();
  bool serve_injected_reply();
  void dispatch(uint8_t command, std::string_view arg);
  void on_change_user(std::string_view arg);
  void on_field_list(std::string_view arg);
  void on_process_info();
  void on_statistics();
  void on_kill(std::string_view arg);
  void on_set_option(std::string_view arg);
  void on_shutdown();
  void on_prepare(std::string_view sql);
  void on_execute(std::string_view arg);
  void on_long_data(std::string_view arg);
  void on_fetch(std::string_view arg);
  void on_reset_stmt(std::string_view arg);
  void on_close_stmt(std::string_view arg);

  ServerState& server_;
  int fd_;
  std::shared_ptr<SessionEntry> entry_;
  std::unique_ptr<SharedMemoryStream> stream_;
  PacketChannel chan_;
  std::string challenge_;
  uint32_t announced_ = 0;  // the capabilities the client could read from the greeting
  uint32_t client_caps_ = 0;
  std::string user_;
  std::string db_;
  uint16_t charset_;
  bool autocommit_ = true;
  bool multi_statements_ = false;
  std::unique_ptr<SqlSession> sql_;
  FaultPlan pending_;
  bool pending_armed_ = false;
  int64_t rows_left_ = -1;   // close-after-rows of the running reply
  int64_t rows_every_ = -1;  // close-after-rows given on the command line
  std::optional<std::string> next_reply_;
  std::map<uint32_t, std::unique_ptr<PreparedStatement>> statements_;
  uint32_t next_statement_id_ = 1;
};

}  // namespace testd
