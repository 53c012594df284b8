/* Notes of what the driver tried and the plug-in refused, for the desk
 * host: a fixed ring that never allocates and never changes what the
 * devices decide. */
#pragma once
#include <cstdint>

#include "atscauses.h"

/* Rare, on an event: kept out of the frame's way. */
[[gnu::cold]] void NoteRefusal(AtsRefusalReason reason, int32_t value = 0, int32_t of = 0);

/* The latest refusals, oldest first: see ATS_REFUSALS_EXPORT. */
int32_t ListRefusals(AtsRefusal *out, int32_t capacity);
