/* The native library's exports beyond the sixteen: the requests in force
 * and who placed them, and the actions refused, for the desk host. Not
 * built into the Windows DLLs, whose exports a simulator sees. */
#include "atsapi.h"
#include "atscauses.h"
#include "refusals.h"
#include "../control/traincontrol.h"

ATS_EXPORT int32_t AtsRequests(AtsRequest *out, int32_t capacity)
{
    return ListRequests(out, capacity);
}

ATS_EXPORT int32_t AtsRefusals(AtsRefusal *out, int32_t capacity)
{
    return ListRefusals(out, capacity);
}
