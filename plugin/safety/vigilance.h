/* The driver's vigilance device. */
#pragma once
#include <cstdint>

void InitVigilance();
void DestroyVigilance();
void CheckVigilance();
/* Any driver activity; isKey marks a key press, otherwise a handle or horn. */
void VigilanceKeyPressed(int32_t value, bool isKey);
