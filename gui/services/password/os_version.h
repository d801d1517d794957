#pragma once

// Classifies the operating system by the old Windows version codes (2 Windows
// 95 ... 10 XP); 11 stands for anything else. Applying the settings compares
// the code with 8 (Windows 2000).
int GetOsVersionCode();
