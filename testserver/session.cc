#include "session.h"

#include "query_cancel.h"

#include <unistd.h>

#include "charsets.h"
#include "prepared.h"
#include "protocol.h"
#include "query_router.h"
#include "scramble_check.h"
#include "shared_memory.h"
#include "sql_engine.h"
#include "sql_text.h"
#include "wire_format.h"

namespace testd {

Session::Session(ServerState& server, int fd)
    : server_(server),
      fd_(fd),
      entry_(server.add_session(fd)),
      chan_(fd),
      charset_(server.config.charset) {
  chan_.set_max_allowed_packet(server.config.max_allowed_packet);
  chan_.set_link_latency(server.config.latency_ms);
  sql_ = std::make_unique<SqlSession>(server.catalog, *this);
}

Session::Session(ServerState& server, std::unique_ptr<SharedMemoryStream> stream)
    : server_(server),
      fd_(-1),
      entry_(server.add_session(-1)),
      stream_(std::move(stream)),
      chan_(stream_.get()),
      charset_(server.config.charset) {
  stream_->set_stop(&entry_->killed);
  chan_.set_max_allowed_packet(server.config.max_allowed_packet);
  sql_ = std::make_unique<SqlSession>(server.catalog, *this);
}

Session::~Session() {
  statements_.clear();
  sql_.reset();
  // Unregister before closing: once closed, the descriptor number can be reused, and a kill() that
  // still found this entry would shut down someone else's socket.
  server_.remove_session(entry_->id);
  if (fd_ >= 0) ::close(fd_);
}

// Layouts follow what the client was told about the server, not what the client claims for itself.
ReplyFormat Session::format() const {
  ReplyFormat f;
  f.protocol_41 = announced_ & CAP_PROTOCOL_41;
  f.transactions = announced_ & CAP_TRANSACTIONS;
  f.long_flag = announced_ & CAP_LONG_FLAG;
  return f;
}

bool Session::no_backslash_escapes() const {
  return sql_mode.find("NO_BACKSLASH_ESCAPES") != std::string::npos;
}

uint16_t Session::status() const {
  uint16_t s = autocommit_ ? SERVER_STATUS_AUTOCOMMIT : 0;
  if (no_backslash_escapes()) s |= SERVER_STATUS_NO_BACKSLASH_ESCAPES;
  // The null test covers calls made while the SQL session is not yet built or already released.
  if (sql_ && sql_->in_transaction()) s |= SERVER_STATUS_IN_TRANSACTION;
  return s;
}

bool Session::send_ok(OkInfo ok, uint16_t extra_status) {
  ok.status = static_cast<uint16_t>(status() | extra_status);
  // A pending warning count is used for one OK only and then cleared, so it does not show up in
  // the next reply.
  if (warnings_for_next_ok) {
    ok.warnings = warnings_for_next_ok;
    warnings_for_next_ok = 0;
  }
  return chan_.write_packet(ok_payload(format(), ok));
}

bool Session::send_error(const ServerError& e) {
  if (server_.config.verbose)
    log_line(id(), "error " + std::to_string(e.number) + ": " + e.message);
  return chan_.write_packet(error_payload(format(), e));
}

bool Session::send_eof(uint16_t extra_status, uint16_t warnings) {
  return chan_.write_packet(
      eof_payload(format(), warnings, static_cast<uint16_t>(status() | extra_status)));
}

// Sends the column count, one definition per column and an EOF. The caller must follow with the
// rows and a closing EOF.
bool Session::send_result_header(const std::vector<ColumnDef>& columns, uint16_t extra_status) {
  PayloadWriter w;
  w.lenenc(columns.size());
  if (!chan_.write_packet(w.str())) return false;
  auto f = format();
  for (auto& c : columns)
    if (!chan_.write_packet(column_def_payload(f, c, false))) return false;
  return send_eof(extra_status);
}

// Counts down the rows allowed before a simulated disconnect; a negative count means no limit.
// With a limit of 2, two calls succeed and the third flushes, so that both rows reach the client,
// and then closes.
bool Session::row_allowed() {
  if (rows_left_ < 0) return true;
  if (rows_left_ == 0) {
    chan_.flush();
    chan_.close_now();
    return false;
  }
  --rows_left_;
  return true;
}

bool Session::send_text_result(const std::vector<ColumnDef>& columns,
                               const std::vector<std::vector<std::optional<std::string>>>& rows,
                               uint16_t extra_status) {
  if (!send_result_header(columns)) return false;
  std::vector<TypeInfo> types;
  // The binary layout needs the column types to encode a row, so they are collected once before
  // the loop.
  if (binary_results) {
    for (auto& c : columns) {
      TypeInfo t;
      t.type = c.type;
      t.length = c.length;
      t.decimals = c.decimals;
      t.is_unsigned = c.flags & FIELD_FLAG_UNSIGNED;
      types.push_back(t);
    }
  }
  for (auto& r : rows) {
    if (!row_allowed()) return false;
    if (binary_results) {
      std::vector<StoredValue> values;
      for (auto& v : r) {
        // A null value leaves the StoredValue at its defaults; the others are passed on as their
        // text bytes.
        StoredValue sv;
        if (v) {
          sv.storage_class = 3;
          sv.bytes = *v;
        }
        values.push_back(std::move(sv));
      }
      if (!chan_.write_packet(binary_row(types, values))) return false;
    } else if (!chan_.write_packet(text_row_payload(r))) {
      return false;
    }
  }
  return send_eof(extra_status);
}

void Session::set_database(const std::string& db) {
  db_ = db;
  // Only the database is reported; the null command leaves the process list's running time alone.
  server_.update_session(id(), nullptr, &db_, nullptr, nullptr);
}

bool Session::handshake() {
  auto& cfg = server_.config;
  challenge_ = make_challenge();
  // What the client will be able to read decides every later layout.
  announced_ = cfg.capabilities;
  if (cfg.greeting_tail < 14)
    announced_ = 0;
  else if (cfg.greeting_tail < 44)
    announced_ &= ~static_cast<uint32_t>(CAP_SECURE_CONNECTION);

  PayloadWriter w;
  w.u8(static_cast<uint8_t>(cfg.protocol_version)).text_nul(cfg.version).u32(id());
  w.bytes(std::string_view(challenge_).substr(0, 8)).u8(0);
  w.u16(static_cast<uint16_t>(cfg.capabilities & 0xFFFF)).u8(static_cast<uint8_t>(cfg.charset));
  w.u16(SERVER_STATUS_AUTOCOMMIT)
      .u16(static_cast<uint16_t>(cfg.capabilities >> 16))
      .u8(21)
      .zeros(10);
  w.bytes(std::string_view(challenge_).substr(8, 12)).u8(0);
  std::string greeting = w.take();
  greeting.resize(1 + cfg.version.size() + 1 + static_cast<size_t>(cfg.greeting_tail));

  chan_.start_exchange();
  if (!chan_.write_packet(greeting) || !chan_.flush()) return false;

  // With TLS offered, the client's first TLS bytes must stay in the socket.
  chan_.set_read_ahead(!server_.tls_context);
  std::string packet;
  PayloadReader r(packet);
  while (true) {
    auto st = chan_.read_packet(packet);
    if (st != PacketChannel::ReadStatus::ok) return false;
    r = PayloadReader(packet);
    auto low = r.le(2);
    if (!low) {
      send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
      chan_.flush();
      return false;
    }
    client_caps_ = static_cast<uint32_t>(*low);
    if (client_caps_ & CAP_PROTOCOL_41) {
      auto high = r.le(2);
      auto max_packet = r.le(4);
      auto cs = r.u8();
      auto filler = r.bytes(23);
      if (!high || !max_packet || !cs || !filler) {
        send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
        chan_.flush();
        return false;
      }
      client_caps_ |= static_cast<uint32_t>(*high) << 16;
      if (collation_by_number(*cs)) charset_ = *cs;
    } else if (!r.le(3)) {
      send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
      chan_.flush();
      return false;
    }
    if (!(client_caps_ & CAP_SSL) || chan_.tls()) break;
    // The TLS request: the fixed part alone; the whole packet follows over TLS.
    if (!server_.tls_context || !(announced_ & CAP_SSL)) {
      send_error({ER_NOT_SUPPORTED, "08S01", "This server does not offer TLS"});
      chan_.flush();
      return false;
    }
    if (server_.config.tls_stall) {
      chan_.wait_for_close();  // a server that never answers the TLS request
      return false;
    }
    if (!chan_.start_tls(server_.tls_context)) {
      if (!server_.config.quiet) log_line(id(), "TLS handshake failed");
      return false;
    }
  }
  chan_.set_read_ahead(true);
  auto user = r.text_nul();
  if (!user) {
    send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
    chan_.flush();
    return false;
  }
  user_ = std::string(*user);
  bool secure = (announced_ & CAP_SECURE_CONNECTION) && (client_caps_ & CAP_SECURE_CONNECTION);
  std::string answer;
  if (secure) {
    auto len = r.u8();
    auto bytes = len ? r.bytes(*len) : std::nullopt;
    if (!bytes) {
      send_error({ER_HANDSHAKE, "08S01", "Bad handshake"});
      chan_.flush();
      return false;
    }
    answer = std::string(*bytes);
  } else {
    answer = std::string(r.text_nul_or_rest());
  }
  std::string db;
  if ((client_caps_ & CAP_CONNECT_WITH_DB) && !r.at_end()) db = std::string(r.text_nul_or_rest());

  const Account* account = find_account(server_.config, user_);
  if (!authenticate(account, answer, secure)) return false;

  if (!db.empty()) {
    if (!server_.catalog.has_database(db)) {
      send_error(unknown_database(db));
      chan_.flush();
      return false;
    }
    if (!sql_->use_database(db)) {
      send_error(general_error("cannot open database '" + db + "'"));
      chan_.flush();
      return false;
    }
    set_database(db);
  }
  multi_statements_ = client_caps_ & CAP_MULTI_STATEMENTS;
  server_.update_session(id(), &user_, nullptr, "Sleep", nullptr);
  if (!send_ok({}) || !chan_.flush()) return false;
  if ((client_caps_ & CAP_COMPRESS) && (announced_ & CAP_COMPRESS)) chan_.set_compression(true);
  if (!server_.config.quiet)
    log_line(id(), "connected as '" + user_ + "'" + (db.empty() ? "" : " to '" + db + "'") +
                       (chan_.compression() ? " (compressed)" : "") +
                       (chan_.tls() ? " (TLS)" : ""));
  return true;
}

bool Session::authenticate(const Account* account, std::string_view answer, bool secure) {
  bool used_password = !answer.empty();
  bool ok = false;
  if (account) {
    if (secure && account->old_hash_only && !answer.empty()) {
      // Only the old hash is known: ask for the old scramble instead.
      std::string reply;
      if (!chan_.write_packet(std::string(1, static_cast<char>(254))) || !chan_.flush())
        return false;
      if (chan_.read_packet(reply) != PacketChannel::ReadStatus::ok) return false;
      ok = check_old_answer(reply, challenge_, account->password);
    } else if (answer.empty()) {
      ok = account->password.empty();
    } else if (secure) {
      ok = !account->old_hash_only &&
           check_sha1_answer(answer, challenge_, double_sha1(account->password));
    } else {
      ok = check_old_answer(answer, challenge_, account->password);
    }
  }
  if (!ok) {
    send_error(access_denied(user_, used_password));
    chan_.flush();
    if (!server_.config.quiet) log_line(id(), "access denied for '" + user_ + "'");
  }
  return ok;
}

void Session::apply_pending_faults() {
  if (!pending_armed_) return;
  auto& f = chan_.faults();
  if (pending_.close_after_bytes >= 0) f.close_after_bytes = pending_.close_after_bytes;
  if (pending_.wrong_sequence_at >= 0) f.wrong_sequence_at = pending_.wrong_sequence_at;
  if (pending_.stall_ms > 0) f.stall_ms = pending_.stall_ms;
  if (pending_.silent_after >= 0) f.silent_after = pending_.silent_after;
  if (pending_.trickle_ms > 0) f.trickle_ms = pending_.trickle_ms;
  if (pending_.close_after_rows >= 0) rows_left_ = pending_.close_after_rows;
}

bool Session::serve_injected_reply() {
  if (pending_armed_ && pending_.close_now) {
    chan_.close_now();
    pending_armed_ = false;
    return true;
  }
  if (pending_armed_ && pending_.oversized >= 0) {
    std::string big(static_cast<size_t>(std::min<int64_t>(pending_.oversized, kMaxPacketChunk - 1)),
                    'x');
    big[0] = 0;
    chan_.write_packet(big);
    pending_armed_ = false;
    return true;
  }
  if (pending_armed_ && pending_.malformed) {
    // A header promising two columns, then a definition cut short.
    chan_.write_packet(std::string(1, '\x02'));
    chan_.write_packet(
        std::string("\x03"
                    "def\x04te",
                    8));
    pending_armed_ = false;
    return true;
  }
  if (next_reply_) {
    chan_.write_packet(*next_reply_);
    next_reply_.reset();
    return true;
  }
  return false;
}

void Session::run() {
  auto& cfg = server_.config;
  {
    auto& f = chan_.faults();
    f.close_after_bytes = cfg.faults.close_after_bytes;
    f.wrong_sequence_at = cfg.faults.wrong_sequence_at;
    f.stall_ms = cfg.faults.stall_ms;
    f.silent_after = cfg.faults.silent_after;
    f.trickle_ms = cfg.faults.trickle_ms;
    rows_every_ = cfg.faults.close_after_rows;
    if (cfg.faults.close_now || cfg.faults.oversized >= 0 || cfg.faults.malformed) {
      pending_ = cfg.faults;
      pending_.close_after_bytes = -1;
      pending_.wrong_sequence_at = -1;
      pending_.stall_ms = 0;
      pending_.silent_after = -1;
      pending_.trickle_ms = 0;
      pending_.close_after_rows = -1;
      pending_armed_ = true;
    }
  }
  if (!handshake()) return;
  std::string packet;
  while (!chan_.broken() && !entry_->killed) {
    chan_.start_exchange();
    auto st = chan_.read_packet(packet);
    if (st == PacketChannel::ReadStatus::too_large) {
      send_error({ER_NET_PACKET_TOO_LARGE, "08S01",
                  "Got a packet bigger than 'max_allowed_packet' bytes"});
      chan_.flush();
      break;
    }
    if (st == PacketChannel::ReadStatus::bad_sequence) {
      send_error({ER_NET_PACKETS_OUT_OF_ORDER, "08S01", "Got packets out of order"});
      chan_.flush();
      break;
    }
    if (st != PacketChannel::ReadStatus::ok || packet.empty()) break;
    uint8_t command = static_cast<uint8_t>(packet[0]);
    if (command == CMD_QUIT) break;
    ++server_.questions;
    rows_left_ = rows_every_;
    apply_pending_faults();
    if (serve_injected_reply()) {
      chan_.flush();
      continue;
    }
    pending_armed_ = false;
    dispatch(command, std::string_view(packet).substr(1));
    chan_.flush();
    server_.update_session(id(), nullptr, nullptr, "Sleep", nullptr);
  }
  if (!cfg.quiet) log_line(id(), "disconnected");
}

void Session::dispatch(uint8_t command, std::string_view arg) {
  SqlDialect d;
  d.backslash_escapes = !no_backslash_escapes();
  auto coll = collation_by_number(charset_);
  d.multibyte = multibyte_of_charset(coll ? coll->charset : nullptr);
  set_sql_dialect(d);
  switch (command) {
    case CMD_PING:
      send_ok({});
      break;
    case CMD_INIT_DB: {
      std::string db(arg);
      if (!server_.catalog.has_database(db)) {
        send_error(unknown_database(db));
      } else if (!sql_->use_database(db)) {
        send_error(general_error("cannot open database '" + db + "'"));
      } else {
        set_database(db);
        send_ok({});
      }
      break;
    }
    case CMD_QUERY: {
      std::string text(arg);
      server_.update_session(id(), nullptr, nullptr, "Query", &text);
      begin_cancellable(*entry_);
      run_query(*this, arg);
      std::string none;
      server_.update_session(id(), nullptr, nullptr, nullptr, &none);
      break;
    }
    case CMD_FIELD_LIST:
      on_field_list(arg);
      break;
    case CMD_PROCESS_INFO:
      on_process_info();
      break;
    case CMD_STATISTICS:
      on_statistics();
      break;
    case CMD_KILL:
      on_kill(arg);
      break;
    case CMD_REFRESH:
      send_ok({});
      break;
    case CMD_DEBUG:
      send_eof();
      break;
    case CMD_SET_OPTION:
      on_set_option(arg);
      break;
    case CMD_SHUTDOWN:
      on_shutdown();
      break;
    case CMD_CHANGE_USER:
      on_change_user(arg);
      break;
    case CMD_PREPARE:
      on_prepare(arg);
      break;
    case CMD_EXECUTE:
      on_execute(arg);
      break;
    case CMD_LONG_DATA:
      on_long_data(arg);
      break;
    case CMD_FETCH:
      on_fetch(arg);
      break;
    case CMD_RESET_STMT:
      on_reset_stmt(arg);
      break;
    case CMD_CLOSE_STMT:
      on_close_stmt(arg);
      break;
    default:
      send_error(unknown_command());
      break;
  }
}

}  // namespace testd
