/* libquarn public header part; include quarn.h instead. */
#ifndef QUARN_HANDLE_H
#define QUARN_HANDLE_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* "5.1.54", the library's version text. */
const char *quarn_get_client_info(void);
/* 50154: major * 10000 + minor * 100 + patch. */
unsigned long quarn_get_client_version(void);

QUARN_END_DECLS

#endif
