// Text .x models: any bytes either give a consistent mesh or fail with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx/x_file_parser.h"

// Beyond memory safety, this traps when a failed parse leaves no message, or when a parsed mesh's
// arrays disagree: it needs one material per triangle, and texture coordinates either absent or
// one per position.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestravo::XMeshData mesh;
    std::string error;
    bool ok = kestravo::parseXFile(std::string_view(reinterpret_cast<const char*>(data), size),
                                   &mesh, &error);
    if (!ok) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (mesh.triangleMaterials.size() != mesh.triangles.size() ||
        (!mesh.texCoords.empty() && mesh.texCoords.size() != mesh.positions.size())) {
        __builtin_trap();
    }
    // Every triangle corner must index an existing position, and every triangle's material an
    // existing material; with 3 positions, a corner of 3 traps.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (kestravo::DWORD corner : mesh.triangles[t]) {
            if (corner >= mesh.positions.size()) {
                __builtin_trap();
            }
        }
        if (mesh.triangleMaterials[t] >= mesh.materials.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
