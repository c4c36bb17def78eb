#pragma once
// How the process hands freed memory back to the system.

namespace velmora {

// Freed memory stays with the process until more than 256 MiB of it lie free, and blocks below 32 MiB come from
// the heap. Otherwise every large answer's tree is given back when dropped and the next one faults every page in
// anew, which on virtual machines costs several times the parse itself. Called once at start, before threads.
void keep_freed_memory();

}  // namespace velmora
