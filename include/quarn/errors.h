/* libquarn public header part: client error codes and their messages; include quarn.h instead. */
#ifndef QUARN_ERRORS_H
#define QUARN_ERRORS_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* Errors the library raises itself carry SQLSTATE "HY000"; "00000" means no error. */
#define CERR_MIN_ERROR 2000
#define CERR_MAX_ERROR 2059

#define CERR_UNKNOWN_ERROR 2000
#define CERR_SOCKET_CREATE_ERROR 2001
#define CERR_LOCAL_CONNECT_ERROR 2002
#define CERR_HOST_CONNECT_ERROR 2003
#define CERR_TCP_SOCKET_ERROR 2004
#define CERR_UNKNOWN_HOST 2005
#define CERR_SERVER_GONE 2006
#define CERR_VERSION_MISMATCH 2007
#define CERR_OUT_OF_MEMORY 2008
#define CERR_WRONG_HOST_INFO 2009
#define CERR_LOCAL_SOCKET_CONNECTION 2010
#define CERR_TCP_CONNECTION 2011
#define CERR_HANDSHAKE_ERROR 2012
#define CERR_SERVER_LOST 2013
#define CERR_COMMANDS_OUT_OF_SYNC 2014
#define CERR_PIPE_CONNECTION 2015
#define CERR_PIPE_WAIT_ERROR 2016
#define CERR_PIPE_OPEN_ERROR 2017
#define CERR_PIPE_SET_STATE_ERROR 2018
#define CERR_CANT_READ_CHARSET 2019
#define CERR_PACKET_TOO_LARGE 2020
#define CERR_EMBEDDED_CONNECTION 2021
#define CERR_PROBE_SLAVE_STATUS 2022
#define CERR_PROBE_SLAVE_HOSTS 2023
#define CERR_PROBE_SLAVE_CONNECT 2024
#define CERR_PROBE_MASTER_CONNECT 2025
#define CERR_SSL_CONNECTION_ERROR 2026
#define CERR_MALFORMED_PACKET 2027
#define CERR_UNUSED_2028 2028
#define CERR_NULL_POINTER 2029
#define CERR_STMT_NOT_PREPARED 2030
#define CERR_PARAMS_NOT_BOUND 2031
#define CERR_DATA_TRUNCATED 2032
#define CERR_NO_PARAMETERS 2033
#define CERR_INVALID_PARAMETER_NUMBER 2034
#define CERR_INVALID_LONG_DATA_TYPE 2035
#define CERR_UNSUPPORTED_BUFFER_TYPE 2036
#define CERR_SHM_CONNECTION 2037
#define CERR_SHM_REQUEST_EVENT_ERROR 2038
#define CERR_SHM_ANSWER_EVENT_ERROR 2039
#define CERR_SHM_SERVER_MAP_ERROR 2040
#define CERR_SHM_SERVER_VIEW_ERROR 2041
#define CERR_SHM_CLIENT_MAP_ERROR 2042
#define CERR_SHM_CLIENT_VIEW_ERROR 2043
#define CERR_SHM_EVENT_ERROR 2044
#define CERR_SHM_NO_ANSWER 2045
#define CERR_SHM_SEND_REQUEST_ERROR 2046
#define CERR_UNKNOWN_PROTOCOL 2047
#define CERR_INVALID_HANDLE 2048
#define CERR_SECURE_AUTH 2049
#define CERR_FETCH_CANCELED 2050
#define CERR_NO_ROW_FETCHED 2051
#define CERR_NO_STMT_METADATA 2052
#define CERR_NO_RESULT_SET 2053
#define CERR_NOT_IMPLEMENTED 2054
#define CERR_SERVER_LOST_EXTENDED 2055
#define CERR_STMT_CLOSED 2056
#define CERR_NEW_STMT_METADATA 2057
#define CERR_POLL_NEEDS_TCP 2058
#define CERR_POLL_NO_TLS 2059

/* Message templates of the client errors, indexed by code - 2000, one entry for every code from
 * 2000 to 2059, then an empty string. The formats are expanded by the library's own formatter. */
extern QUARN_DATA_IMPORT const char *client_errors[];

/* The template of a client error code, or the text of 2000 for a code outside the table. */
#define CERR_TEXT(code)                                                                          \
  (((code) >= CERR_MIN_ERROR && (code) <= CERR_MAX_ERROR) ? client_errors[(code)-CERR_MIN_ERROR] \
                                                          : client_errors[0])

QUARN_END_DECLS

#endif
