/*
 * Gathers held draws into groups, one per set of stage textures. start takes references on the
 * shared program and stream. groupFor finds the matching group or opens a new one, and addInstance
 * or addTriangles appends that draw's data to it. clear releases every reference, but the groups
 * past groupsUsed_ keep their vectors' capacity so later batches reuse the memory.
 */
#include "platform/d3d9/draw_batch.h"

#include <cstring>

namespace kestravo {

// The program is AddRef'd without a check, so it must be set; the stream may be null, as in a
// Triangles batch.
void DrawBatch::start(BatchKind kind, const BatchGeometry& geometry) {
    kind_ = kind;
    geometry_ = geometry;
    geometry_.program->AddRef();
    if (geometry_.stream != nullptr) {
        geometry_.stream->AddRef();
    }
}

// Checks the last group used first, since draws in a row often share textures, then searches the
// rest in order. Only a newly opened group AddRefs its textures, so each group holds one reference
// per non-null texture.
BatchGroup& DrawBatch::groupFor(const StageTextures& textures) {
    if (lastGroup_ < groupsUsed_ && groups_[lastGroup_].textures == textures) {
        return groups_[lastGroup_];
    }
    for (std::size_t i = 0; i < groupsUsed_; ++i) {
        if (groups_[i].textures == textures) {
            lastGroup_ = i;
            return groups_[i];
        }
    }
    // Slots past groupsUsed_ were emptied by clear and are reused before the vector grows.
    if (groupsUsed_ == groups_.size()) {
        groups_.emplace_back();
    }
    BatchGroup& group = groups_[groupsUsed_];
    group.textures = textures;
    for (GlTexture* texture : group.textures) {
        if (texture != nullptr) {
            texture->AddRef();
        }
    }
    lastGroup_ = groupsUsed_++;
    return group;
}

void DrawBatch::addInstance(const StageTextures& textures, const float* record,
                            std::size_t floats) {
    BatchGroup& group = groupFor(textures);
    group.records.insert(group.records.end(), record, record + floats);
    ++group.instances;
}

void DrawBatch::addTriangles(const StageTextures& textures, D3DPRIMITIVETYPE type,
                             const void* vertices, UINT count) {
    BatchGroup& group = groupFor(textures);
    auto bytes = static_cast<const std::uint8_t*>(vertices);
    group.vertices.insert(group.vertices.end(), bytes,
                          bytes + std::size_t(count) * geometry_.stride);
    // Indexes are offset by the vertices already in the group: a group holding 4 vertices that
    // gets a list of 6 indexes them 4,5,6 and 7,8,9.
    const std::uint32_t base = group.vertexCount;
    std::vector<std::uint32_t>& out = group.indexes;
    switch (type) {
        case D3DPT_TRIANGLELIST:
            // Vertices past the last multiple of three are appended but never indexed.
            for (std::uint32_t i = 0; i + 2 < count; i += 3) {
                out.insert(out.end(), {base + i, base + i + 1, base + i + 2});
            }
            break;
        default:  // D3DPT_TRIANGLESTRIP
            // Every other triangle of a strip is taken in swapped order, keeping its winding and
            // its last vertex, as GL takes them.
            for (std::uint32_t i = 0; i + 2 < count; ++i) {
                // A strip of 5 from base 0 gives 0,1,2 then 2,1,3 then 2,3,4.
                if (i % 2 == 0) {
                    out.insert(out.end(), {base + i, base + i + 1, base + i + 2});
                } else {
                    out.insert(out.end(), {base + i + 1, base + i, base + i + 2});
                }
            }
            break;
    }
    group.vertexCount += count;
}

void DrawBatch::clear() {
    for (std::size_t i = 0; i < groupsUsed_; ++i) {
        BatchGroup& group = groups_[i];
        for (GlTexture*& texture : group.textures) {
            safeRelease(texture);
        }
        group.records.clear();
        group.instances = 0;
        group.vertices.clear();
        group.indexes.clear();
        group.vertexCount = 0;
    }
    groupsUsed_ = 0;
    lastGroup_ = 0;
    // References are held only after start, so none are released while the kind is still None.
    if (kind_ != BatchKind::None) {
        safeRelease(geometry_.program);
        safeRelease(geometry_.stream);
    }
    geometry_ = BatchGeometry{};
    kind_ = BatchKind::None;
}

}  // namespace kestravo
