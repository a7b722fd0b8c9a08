#include "disasm/annotation.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tolvar {

// The 65536 records take 2.5 MiB. Mapping them with every page present
// costs one call instead of a page fault per 4 KiB when the records are
// constructed, which is most of the start-up time of a short tolvar-cli run.
std::unique_ptr<AnnotationTable::Records, AnnotationTable::RecordsDeleter> AnnotationTable::AllocateRecords() {
    void* storage = nullptr;
    RecordsDeleter deleter{false};
#if defined(__linux__) && defined(MAP_POPULATE)
    storage = ::mmap(nullptr, sizeof(Records), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                     -1, 0);
    if (storage == MAP_FAILED) storage = nullptr;
    deleter.mapped = storage != nullptr;
#endif
    if (!storage) storage = ::operator new(sizeof(Records));
    // Default-initialised: each AddressInfo's own initialisers run, without
    // the zeroing pass of `Records()` over the whole 2.5 MiB first. Nothing
    // here can throw (strings start empty without allocating).
    return std::unique_ptr<Records, RecordsDeleter>(new (storage) Records, deleter);
}

void AnnotationTable::RecordsDeleter::operator()(Records* records) const {
    records->~Records();
#if defined(__linux__) && defined(MAP_POPULATE)
    if (mapped) {
        ::munmap(records, sizeof(Records));
        return;
    }
#endif
    ::operator delete(records);
}

}  // namespace tolvar
