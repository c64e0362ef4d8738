/* libquarn: basic types, linkage macros and forward declarations shared by every part of the
 * public header. Applications include quarn.h, not this file. */
#ifndef QUARN_BASE_H
#define QUARN_BASE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QUARN_BEGIN_DECLS extern "C" {
#define QUARN_END_DECLS }
#else
#define QUARN_BEGIN_DECLS
#define QUARN_END_DECLS
#endif

/* Exported data must be imported explicitly by Windows applications that use the DLL. */
#if defined(_WIN32) && !defined(QUARN_BUILDING_LIBRARY) && !defined(QUARN_STATIC)
#define QUARN_DATA_IMPORT __declspec(dllimport)
#else
#define QUARN_DATA_IMPORT
#endif

/* A one-byte boolean: 0 is false (and, as a result, success), anything else true. */
typedef char xo_bool;

/* Records that refer to one another across the sub-headers. */
typedef struct st_quarn QUARN;
typedef struct st_quarn_res QUARN_RES;
typedef struct st_quarn_field QUARN_FIELD;
typedef struct st_quarn_stmt QUARN_STMT;
typedef struct st_quarn_bind QUARN_BIND;
typedef struct st_quarn_methods QUARN_METHODS;
typedef struct st_net NET;
typedef struct st_vio VIO;
typedef struct st_charset_info CHARSET_INFO;
typedef struct st_mem_root MEM_ROOT;
typedef struct st_dynamic_array DYNAMIC_ARRAY;
typedef struct st_list LIST;

#endif
