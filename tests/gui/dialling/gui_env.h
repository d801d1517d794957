#pragma once

#include <chrono>

// Lets the toolkit handle its events for about that long.
void Pump(std::chrono::milliseconds duration = std::chrono::milliseconds(30));
