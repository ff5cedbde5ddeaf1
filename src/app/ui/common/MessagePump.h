#pragma once
// Runs what is waiting for the user-interface thread (input, paints, timers,
// posted calls) without waiting for more. A pump inside a pump does nothing.
void PumpMessages();
// Whether such a pump is under way: work begun now runs inside it, and the
// progress window that work shows cannot pump in turn.
bool PumpingMessages();
