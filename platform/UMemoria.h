#pragma once

// How a program keeps the memory it frees. glibc gives freed heap back to the kernel as soon as a few megabytes
// lie free at its top, and the next reply of that size faults every page in again: the definition
// synchronisation parses replies of many megabytes on its download threads, and on a virtual machine those page
// faults took about a third of its time.
// Called first thing in a program's main, before any thread starts.
void RetemMemoriaLiberada();
