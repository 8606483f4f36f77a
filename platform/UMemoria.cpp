#include "platform/UMemoria.h"

#include <malloc.h>

namespace {

// glibc's own ceilings: blocks up to this size come from the heap, as they do once glibc has raised its threshold
// after freeing one that large; and a heap gives back only what lies free beyond twice that, as glibc then trims.
constexpr int LimiteBlocoHeap = 32 * 1024 * 1024;
constexpr int LimiteDevolucao = 2 * LimiteBlocoHeap;

} // namespace

void RetemMemoriaLiberada() {
    mallopt(M_MMAP_THRESHOLD, LimiteBlocoHeap);
    mallopt(M_TRIM_THRESHOLD, LimiteDevolucao);
}
