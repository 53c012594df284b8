/* Notes of refused actions. The count only grows, so that a host that
 * reads after every event finds each note once by its serial number. */
#include "refusals.h"

static const uint32_t MAX_REFUSALS = 16;
static AtsRefusal refusals[MAX_REFUSALS];
static uint32_t refusalsNoted = 0;

void NoteRefusal(AtsRefusalReason reason, int32_t value, int32_t of)
{
    refusalsNoted++;
    refusals[refusalsNoted % MAX_REFUSALS] =
        AtsRefusal{static_cast<int32_t>(refusalsNoted & 0x7fffffff), reason, value, of};
}

int32_t ListRefusals(AtsRefusal *out, int32_t capacity)
{
    uint32_t held = refusalsNoted < MAX_REFUSALS ? refusalsNoted : MAX_REFUSALS;
    for (uint32_t i = 0; i < held && static_cast<int32_t>(i) < capacity; i++)
        out[i] = refusals[(refusalsNoted - held + 1 + i) % MAX_REFUSALS];
    return static_cast<int32_t>(held);
}
