// The steps of a connect, shared by quarn_real_connect (which runs them one after another with
// blocking reads) and the polled connect (which runs each once its packet has arrived). Each
// step sets the handle's error when it fails, as the blocking connect always has.
#pragma once

#include "quarn.h"
#include "client/handshake.h"

namespace quarn {

inline constexpr size_t kHostInfoRoom = 340;

// The connect's arguments after the defaults were applied.
struct ConnectTarget {
  const char *host;
  const char *user;
  const char *password;
  const char *db;
  uint32_t port;
  const char *pipe_name;
  char host_info[kHostInfoRoom];
};

// What the TLS mode, the TLS settings and the verify option ask of this connect.
struct TlsPlan {
  bool wanted;        // ask the server for TLS when it offers it
  bool required;      // no TLS from the server: fail before any credentials are sent
  bool verify_chain;  // check the server's chain
  bool verify_host;   // check the server's names against the host
  bool refused;       // DISABLED together with the verify option: nothing can satisfy both
};

// The start of every connect: the handle's operation table, the option files named in the
// options, and the arguments with their defaults (options, QUARN_PWD) in *t.
void connect_prepare(QUARN *handle, ConnectTarget *t, const char *host, const char *user,
                     const char *password, const char *db, uint32_t port, const char *pipe_name);
// The TLS plan of the options and the caller's flags (sets use_ssl when a TLS file is named).
TlsPlan connect_tls_plan(QUARN *handle, uint32_t caller_flags);
// The packet layer over the freshly opened transport, its time-outs and the deadline; false
// (transport freed, 2008 set) when memory runs out.
bool connect_setup_transport(QUARN *handle, uint64_t deadline);
// The host text of a TCP connection for host_info.
void connect_tcp_host_info(ConnectTarget *t);
// Reads one packet of a connect step: its length, or packet_error with 2013 naming the stage.
uint32_t connect_read(QUARN *handle, const char *stage);
// Writes one packet and flushes it; false with 2013 naming the stage.
bool connect_write(QUARN *handle, const unsigned char *packet, size_t length, const char *stage);
// Takes the greeting of length bytes at net.read_pos: server identity, challenge, capabilities,
// character set and the connection strings. False with the error set.
bool connect_take_greeting(QUARN *handle, const ConnectTarget &t, uint32_t length);
// The capability flags to send (and whether TLS is asked for: CAP_SSL in them); false with 2026
// when TLS was asked for firmly and the server does not offer it.
bool connect_negotiate(QUARN *handle, const ConnectTarget &t, uint32_t caller_flags,
                       const TlsPlan &tls, uint32_t *flags_out);
// Builds the authentication packet for flags into packet (kAuthPacketRoom bytes): its length,
// with the length of its fixed part (the TLS request) in *fixed_out and *db_sent true when the
// database goes with it; 0 with 2008 set when memory runs out.
size_t connect_build_auth(QUARN *handle, const ConnectTarget &t, uint32_t flags,
                          unsigned char *packet, size_t *fixed_out, bool *db_sent);
// True when the reply of length bytes to the authentication packet asks for the old scramble.
bool connect_wants_old_scramble(QUARN *handle, uint32_t length);
// Sends the old-scramble answer; false with the error set.
bool connect_send_old_scramble(QUARN *handle, const char *password);
// After a successful authentication: compression as negotiated.
void connect_authenticated(QUARN *handle, uint32_t flags);
// The stage text of the database's reply when it is selected after authentication.
inline constexpr const char *kStageInitialDatabase = "Setting intital database";
// Takes the reply to the database selection: true with handle->db set.
bool connect_database_selected(QUARN *handle, const char *db);
// Runs the init commands, discarding their results.
bool connect_run_init_commands(QUARN *handle, uint64_t deadline);
// The end of a successful connect: the deadline lifted, then the replication probe.
bool connect_finish(QUARN *handle);
// The end of a failed connect: transport, connection strings and (unless remembered) options.
void connect_fail(QUARN *handle, uint32_t caller_flags);

}  // namespace quarn
