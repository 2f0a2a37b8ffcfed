// pumpMessages: lets the program handle its pending input during a long run. Each pass processes
// every pending event once; the number of passes is clamped to 1 to 1000.
#pragma once

int PumpMessages_Clamp(int passes);
void PumpMessages(int passes);
