/* libquarn public header part; include quarn.h instead. */
#ifndef QUARN_ESCAPE_H
#define QUARN_ESCAPE_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

QUARN_END_DECLS

#endif
