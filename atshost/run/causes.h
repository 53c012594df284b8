/* Why a handle is where it is, in words a driver would use, from the
 * requests in force that the native library lists with their devices. */
#pragma once
#include <string>
#include <vector>

#include "plugin/host/atsapi.h"
#include "plugin/host/atscauses.h"

/* The name a route gives a device in an expectation ("vigilance",
 * "power gap"); -1 for a name that is none. */
int CauseSourceByName(const std::string &name);
const char *CauseSourceName(int source);
/* Every name, for messages. */
std::string CauseSourceNames();

/* One request in words: "AWS warning not acknowledged within 2.7 s". */
std::string CauseText(const AtsRequest &request);

/* Whether a request holds the effective notch; the traction interlock is
 * no request of a notch, it holds the power at 0. */
bool InEffect(const AtsRequest &request, int32_t effective);

/* The requests of one kind in force, those at the effective notch first;
 * the driver's only where nothing else holds the effective notch. Empty
 * when nothing is known. */
std::vector<const AtsRequest *> CausesOf(const std::vector<AtsRequest> &requests, int32_t kind,
                                         int32_t effective);
/* The same in words, joined: "AWS ...; also 4: gear 3 of 4 at its limit";
 * a device with several notches in force is named once. */
std::string CausesText(const std::vector<AtsRequest> &requests, int32_t kind, int32_t effective);

/* A refused action in words: "TPWS reset refused: stop delay 1.1 s left". */
std::string RefusalText(const AtsRefusal &refusal);
