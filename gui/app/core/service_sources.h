#pragma once

// Hands the services the program-core values they take from outside: the
// engine's MAC-address text for the stored-password cipher and the country
// table for the dial strings. Called once at start-up.
void InstallProgramCoreSources();
