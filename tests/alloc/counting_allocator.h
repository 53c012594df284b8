/* Every allocation of the program, by operator new or the C allocator,
 * counted while counting is on. */
#pragma once

void StartCounting();
/* Stops counting; the allocations since StartCounting. */
long StopCounting();
