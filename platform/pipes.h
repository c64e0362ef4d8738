// Platform interface part; include platform/platform.h.
#pragma once

namespace quarn::platform {}
