/* The fuzzers' stand-in for the platform layer: the library lies at a fixed
 * path and its configuration file is a byte string in memory, so that every
 * input is read by the plug-in's own reader without touching the disk. */
#pragma once
#include <cstddef>
#include <cstdint>

/* The file's bytes until the next call; they must stay valid until then. */
void SetConfigBytes(const uint8_t *data, size_t size);
