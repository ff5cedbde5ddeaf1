#pragma once
// Runs what is waiting for the user-interface thread (input, paints, timers,
// posted calls) without waiting for more. A pump inside a pump does nothing.
void PumpMessages();
// Whether such a pump is under way: work begun now runs inside it, and the
// progress window that work shows cannot pump in turn.
bool PumpingMessages();
// Installs the window's waiter of the file door: the window's thread waits
// for file work inside a pump of its own, which runs input, paints, timers
// and posted calls as they come (and counts as a pump: what would begin
// work inside it is held back as inside any). A command run there that
// waits for file work of its own pumps in turn, and the wait it ran inside
// ends after it. Where no loop may begin (a toolkit callback, a lock held)
// it waits as a thread without a window does, within the same bound.
void InstallFileDoorWaiter();
