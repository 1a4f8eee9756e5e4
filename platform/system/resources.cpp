#include "platform/system/resources.h"

#include "platform/system/ascii_names.h"
#include "platform/system/embedded_resources.h"

namespace kestravo {

// Numbered types are written "#number", as Windows spells a number in a resource string.
const char* const RT_BITMAP = "#2";
const char* const RT_RCDATA = "#10";

namespace {

// Resources live in the program itself: a handle is the entry of its table, a loaded resource
// is its bytes.
const EmbeddedResource* entryOf(HRSRC resource) {
    return static_cast<const EmbeddedResource*>(resource);
}

const char PROGRAM_MODULE = 0;

}  // namespace

HMODULE GetModuleHandleA(const char*) {
    return &PROGRAM_MODULE;
}

HRSRC findResourceIn(std::span<const EmbeddedResource> table, const char* name, const char* type) {
    if (name == nullptr || type == nullptr) {
        return nullptr;
    }
    for (const EmbeddedResource& entry : table) {
        if (sameNameIgnoringCase(entry.name, name) && sameNameIgnoringCase(entry.type, type)) {
            return &entry;
        }
    }
    return nullptr;
}

// A program that embeds no resources (a build tool linking this library) finds nothing; the
// table generated from the manifest replaces this one in the programs that embed them.
[[gnu::weak]] std::span<const EmbeddedResource> embeddedResources() {
    return {};
}

HRSRC FindResourceA(HMODULE, const char* name, const char* type) {
    return findResourceIn(embeddedResources(), name, type);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? entryOf(resource)->data : nullptr;
}

const void* LockResource(HGLOBAL loaded) {
    return loaded;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource != nullptr ? static_cast<DWORD>(entryOf(resource)->size) : 0;
}

// The bytes are part of the program and never freed; like its namesake this reports FALSE.
BOOL FreeResource(HGLOBAL) {
    return 0;
}

}  // namespace kestravo
