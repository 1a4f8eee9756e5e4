// Inside the platform layer only: draws the GL device holds back because their order cannot
// change the picture, gathered in groups by the textures they sample, to be sent as one GL
// draw per group. Either instances of one piece of geometry in a vertex buffer, each with its
// copy of the program's uniform record, or triangles from memory, with their vertices
// appended and strips turned into indexed triangle lists.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl_resources.h"

namespace kestravo {

enum class BatchKind { None, Instances, Triangles };

using StageTextures = std::array<GlTexture*, MAX_TEXTURE_STAGES>;

struct BatchGroup {
    StageTextures textures{};    // referenced while the group lives
    std::vector<float> records;  // Instances: one uniform record per instance
    std::size_t instances = 0;
    std::vector<std::uint8_t> vertices;  // Triangles
    std::vector<std::uint32_t> indexes;  // into this group's vertices
    std::uint32_t vertexCount = 0;
};

// What every held draw of a batch shares besides the device state.
struct BatchGeometry {
    GlShaderProgram* program = nullptr;  // the program as set, not its instanced form
    DWORD fvf = 0;
    UINT stride = 0;
    // Instances: the geometry in the vertex buffer.
    GlVertexBuffer* stream = nullptr;
    UINT streamOffset = 0;
    GLenum mode = 0;
    UINT first = 0;
    UINT count = 0;

    bool operator==(const BatchGeometry&) const = default;
};

class DrawBatch {
  public:
    DrawBatch() = default;
    DrawBatch(const DrawBatch&) = delete;
    DrawBatch& operator=(const DrawBatch&) = delete;
    ~DrawBatch() { clear(); }

    BatchKind kind() const { return kind_; }
    bool empty() const { return kind_ == BatchKind::None; }
    const BatchGeometry& geometry() const { return geometry_; }
    bool holds(BatchKind kind, const BatchGeometry& geometry) const {
        return kind_ == kind && geometry_ == geometry;
    }
    // Starts a batch (the last must have been cleared); takes references.
    void start(BatchKind kind, const BatchGeometry& geometry);

    // One instance with a copy of the record.
    void addInstance(const StageTextures& textures, const float* record, std::size_t floats);
    // Triangles from memory: a list or strip of count vertices.
    void addTriangles(const StageTextures& textures, D3DPRIMITIVETYPE type, const void* vertices,
                      UINT count);

    std::size_t groupCount() const { return groupsUsed_; }
    const BatchGroup& group(std::size_t index) const { return groups_[index]; }

    // Drops everything held and its references; keeps the memory for the next batch.
    void clear();

  private:
    BatchGroup& groupFor(const StageTextures& textures);

    BatchKind kind_ = BatchKind::None;
    BatchGeometry geometry_;
    std::vector<BatchGroup> groups_;
    std::size_t groupsUsed_ = 0;
    std::size_t lastGroup_ = 0;
};

}  // namespace kestravo
