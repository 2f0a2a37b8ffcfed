// SIGINT and SIGTERM as the operator's confirmed Abort or Cancel.
//
// The handler only records the request; the transfer and Delete Rest loops look at it between
// records (in their pumpMessages), so a record in hand is always finished.
#pragma once

#include <chrono>

// Installs the handler for SIGINT and SIGTERM (interrupted writes are restarted).
void StopSignal_Install();

// True once SIGINT or SIGTERM has arrived.
bool StopSignal_Requested();

// Forgets an earlier request (tests).
void StopSignal_Reset();

// Waits until `timeout` has passed or a stop is requested, without missing a signal that arrives
// just before the wait. Returns StopSignal_Requested().
bool StopSignal_Wait(std::chrono::milliseconds timeout);

enum class WaitEnd { Stop, Readable, Timeout };

// As StopSignal_Wait, and also ends when `fd` becomes readable (-1: no descriptor). A stop
// request comes first.
WaitEnd StopSignal_WaitFor(int fd, std::chrono::milliseconds timeout);
