/* libquarn public header part: the packet layer (NET) and the transports (VIO).
 * Include quarn.h instead.
 *
 * A connection handle begins with its NET record; NET owns the VIO through which every byte
 * travels. Both records keep their published field order: a layout change is an ABI change.
 * The functions that work on them are internal to the library. */
#ifndef QUARN_NET_H
#define QUARN_NET_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* ------------------------------------------------------------------ transports (VIO) */

/* A system socket handle, widened to 64 bits on every platform. */
typedef uint64_t xo_socket;
/* The invalid-socket value (all ones), held by a closed transport. */
#define XO_INVALID_SOCKET ((xo_socket) ~(uint64_t)0)

/* Transport kinds, stored in VIO.type. */
enum enum_vio_type {
  VIO_TYPE_CLOSED = 0,       /* record closed; no transport */
  VIO_TYPE_TCPIP = 1,        /* "TCP/IP (%d)" */
  VIO_TYPE_LOCAL_SOCKET = 2, /* "socket (%d)"; never created by the library itself */
  VIO_TYPE_NAMED_PIPE = 3,   /* "named pipe" */
  VIO_TYPE_TLS = 4,          /* TLS over a socket; empty description */
  VIO_TYPE_SHARED_MEMORY = 5 /* "shared memory" */
};

/* Set-up flags passed to the transport constructors. */
#define VIO_FLAG_LOCALHOST 1     /* the peer is this machine: address queries answer 127.0.0.1 */
#define VIO_FLAG_BUFFERED_READ 2 /* small socket reads go through the read-ahead buffer */

/* Read-ahead buffer of a buffered socket transport, and the request size from which reads
 * bypass it. */
#define VIO_READ_BUFFER_SIZE 16384
#define VIO_READ_BUFFER_BYPASS 2048

/* Room for VIO.description ("TCP/IP (-2147483648)" and its NUL need 21). */
#define VIO_DESCRIPTION_SIZE 32
/* Room for the dotted IPv4 text written by vio_peer_address ("255.255.255.255" and NUL). */
#define VIO_ADDRESS_TEXT_SIZE 16

/* Size of one shared-memory data view: a 4-byte length and at most 16000 payload bytes. */
#define VIO_SHM_BLOCK_PAYLOAD 16000
#define VIO_SHM_VIEW_SIZE 16004

/* The system's IPv4 socket address record, laid out as on both platforms (16 bytes): family,
 * port in network order, address in network order, 8 bytes of padding. */
struct st_vio_inet_address {
  uint16_t sin_family;
  uint16_t sin_port;
  uint32_t sin_addr;
  unsigned char sin_zero[8];
};

/* The system's asynchronous-I/O record (32 bytes on 64-bit Windows); the named-pipe transport
 * creates its event. */
struct st_vio_overlapped {
  uintptr_t internal;
  uintptr_t internal_high;
  uint32_t offset;
  uint32_t offset_high;
  void *event;
};

/* One transport. The fourteen operations are filled in by the set-up routine according to the
 * kind; callers always go through them (vio->vio_read(vio, ...)). */
struct st_vio {
  xo_socket sock;       /* socket handle; XO_INVALID_SOCKET after close, 0 for pipe and shm */
  void *pipe_handle;    /* named-pipe handle, else null */
  xo_bool is_localhost; /* from VIO_FLAG_LOCALHOST */
  uint32_t mode_flags;  /* bit 0: non-blocking */
  struct st_vio_inet_address remote_address; /* filled by vio_peer_address */
  int32_t type;                              /* enum enum_vio_type */
  char description[VIO_DESCRIPTION_SIZE];
  unsigned char *read_buffer; /* read-ahead buffer of VIO_READ_BUFFER_SIZE (+ 1) bytes, or null */
  unsigned char *read_pos;    /* buffered bytes not yet handed out: [read_pos, read_end) */
  unsigned char *read_end;

  /* Releases the record (closing it first if still open). */
  void (*vio_free)(VIO *vio);
  /* The last system error of the calling thread's socket calls. */
  int (*vio_last_error)(VIO *vio);
  /* Bytes read (possibly fewer than asked), 0 at end of stream, (size_t)-1 on error. */
  size_t (*vio_read)(VIO *vio, unsigned char *buffer, size_t size);
  /* Bytes written (possibly fewer than asked), or (size_t)-1 on error. */
  size_t (*vio_write)(VIO *vio, const unsigned char *buffer, size_t size);
  /* Switches blocking mode; *old_mode_out is true when the transport was blocking; 0 success. */
  int (*vio_set_blocking)(VIO *vio, xo_bool blocking, xo_bool *old_mode_out);
  xo_bool (*vio_is_blocking)(VIO *vio);
  /* 0 on success. */
  int (*vio_set_keepalive)(VIO *vio, xo_bool on);
  /* 0 on success, -1 on failure. */
  int (*vio_set_nodelay)(VIO *vio);
  /* Writes the peer's dotted IPv4 text (VIO_ADDRESS_TEXT_SIZE bytes) and its port in host
   * order; false on success. */
  xo_bool (*vio_peer_address)(VIO *vio, char *text_out, uint16_t *port_out);
  /* The peer's IPv4 address in network order as last found by vio_peer_address, or 0. */
  void (*vio_peer_ip)(VIO *vio, uint32_t *address_out);
  /* The last socket error was an interruption, would-block or in-progress. */
  xo_bool (*vio_error_is_transient)(VIO *vio);
  /* As vio_error_is_transient, or a time-out. */
  xo_bool (*vio_error_is_transient_or_timeout)(VIO *vio);
  /* Closes the transport; 0 on success. Closing twice is harmless. */
  int (*vio_close)(VIO *vio);
  /* Sets the read (which = 0) or write (which != 0) time-out in seconds; 0 means none. */
  void (*vio_set_timeout)(VIO *vio, unsigned int which, uint32_t seconds);

  void *tls_connection; /* the TLS library's connection object for VIO_TYPE_TLS, else null */

  /* Shared-memory channel. */
  void *map_handle;
  unsigned char *map_view;
  void *event_server_wrote;
  void *event_server_read;
  void *event_client_wrote;
  void *event_client_read;
  void *event_connection_closed;
  size_t shm_remaining;        /* bytes of the current incoming block not yet handed out */
  unsigned char *shm_read_pos; /* next byte of that block */

  struct st_vio_overlapped overlapped; /* named pipe */

  uint32_t read_timeout_ms; /* the time-outs in force; 0xFFFFFFFF waits forever */
  uint32_t write_timeout_ms;

  /* The packet layer hands out a packet that lies whole in the read-ahead buffer where it lies,
   * with a NUL written over the byte after it (the buffer has one byte of room past its size
   * for this): while read_held is set, the byte at read_pos is read_held_byte. */
  unsigned char read_held;
  unsigned char read_held_byte;

  /* While a connect runs: the point on the library's monotonic clock (milliseconds) after which
   * every read and write fails as timed out; 0 when none. Only the library allocates this
   * record, so such fields sit after the published ones. */
  uint64_t deadline_ms;
};

/* ------------------------------------------------------------------ packet layer (NET) */

/* Longest payload of one physical packet; longer payloads are split into runs of these. */
#define NET_MAX_PACKET_LENGTH 0xFFFFFFu
/* Header of a packet (3-byte length, sequence number) and of a compressed packet (plus the
 * 3-byte uncompressed length). */
#define NET_HEADER_SIZE 4
#define NET_COMPRESS_HEADER_SIZE 7
/* Payloads shorter than this are never compressed. */
#define NET_MIN_COMPRESS_LENGTH 50
/* The packet buffer grows in steps of this many bytes. */
#define NET_BUFFER_STEP 4096
/* Default read and write time-out in seconds (365 days). */
#define NET_DEFAULT_TIMEOUT 31536000u
/* Defaults of the library-wide net_buffer_length and max_allowed_packet. */
#define NET_DEFAULT_BUFFER_LENGTH 8192u
#define NET_DEFAULT_MAX_ALLOWED_PACKET 0x40000000u

/* Result of net_read on failure. */
#define packet_error ((uint32_t)0xFFFFFFFFu)
/* net_field_length's value for the null marker (first byte 251). */
#define NULL_LENGTH ((uint32_t)0xFFFFFFFFu)

/* NET.reading_or_writing */
#define NET_IDLE 0
#define NET_READING 1
#define NET_WRITING 2

/* NET.error */
#define NET_ERROR_NONE 0
#define NET_ERROR_SOFT 1   /* the last operation failed; the connection is still usable */
#define NET_ERROR_BROKEN 2 /* the connection is broken and is not written to again */

/* Transport error numbers left in NET.last_errno (the client reports 1153 as 2020 and the
 * others as 2013). */
#define NETERR_OUT_OF_MEMORY 1041
#define NETERR_PACKET_TOO_LARGE 1153
#define NETERR_UNCOMPRESS 1157
#define NETERR_READ 1158
#define NETERR_READ_INTERRUPTED 1159
#define NETERR_WRITE 1160
#define NETERR_WRITE_INTERRUPTED 1161

/* Sizes of the error fields shared with the connection handle. */
#define NET_ERROR_MESSAGE_SIZE 512
#define NET_SQLSTATE_SIZE 6

/* Packet-layer state of one connection; the first member of every QUARN. */
struct st_net {
  VIO *vio;                 /* the transport, or null without a connection */
  unsigned char *buff;      /* packet buffer (owned) */
  unsigned char *buff_end;  /* buff + max_packet */
  unsigned char *write_pos; /* next free byte of buffered output */
  unsigned char *read_pos;  /* payload of the last packet read; a NUL byte follows it */
  xo_socket fd;             /* the transport's socket, copied at initialisation */
  uint32_t remain_in_buf;   /* compressed reading: decompressed bytes after the last packet */
  uint32_t buf_length;      /* compressed reading: decompressed bytes held in buff */
  uint32_t where_b;         /* offset in buff of the next physical packet; 0 between reads */
  uint32_t max_packet;      /* usable size of buff */
  uint32_t max_packet_size; /* limit on one packet's payload */
  uint32_t pkt_nr;          /* next sequence number (low 8 bits travel) */
  uint32_t compress_pkt_nr; /* next sequence number of compressed packets */
  uint32_t write_timeout;   /* seconds last applied to the transport */
  uint32_t read_timeout;
  unsigned char reading_or_writing; /* NET_IDLE, NET_READING, NET_WRITING */
  unsigned char save_char; /* compressed reading: byte replaced by the NUL after a payload */
  xo_bool compress;        /* compression in force */
  uint32_t last_errno;     /* transport error number, or the client error of the handle */
  unsigned char error;     /* NET_ERROR_NONE, NET_ERROR_SOFT, NET_ERROR_BROKEN */
  char last_error[NET_ERROR_MESSAGE_SIZE];
  char sqlstate[NET_SQLSTATE_SIZE];
};

QUARN_END_DECLS

#endif
