/* The native library's export beyond the sixteen: the requests in force
 * and who placed them, for the desk host. Not built into the Windows DLLs,
 * whose exports a simulator sees. */
#include "atsapi.h"
#include "atscauses.h"
#include "../control/traincontrol.h"

ATS_EXPORT int32_t AtsRequests(AtsRequest *out, int32_t capacity)
{
    return ListRequests(out, capacity);
}
