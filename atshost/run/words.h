/* How a run says its values in the timeline and the expectations. */
#pragma once
#include <cstdint>
#include <string>

/* The value with that many decimals: "12.50". */
std::string Fixed(double value, int decimals);
/* "forward", "neutral", "reverse", or the number the plug-in gave. */
std::string ReverserText(int32_t position);
/* A sound's value in words: "loop", "once", "stop", or the volume. */
std::string SoundText(int32_t value);
/* A host key by the name the simulator's keyboard gives it ("S", "A1"),
 * or "code N". */
std::string HostKeyText(int32_t code);
/* What a beacon type means ("AWS magnet"), or nullptr for one the plug-in
 * does not know; and its short mark on the plot ("AWS"). */
const char *BeaconMeaning(int32_t type);
const char *BeaconMark(int32_t type);
